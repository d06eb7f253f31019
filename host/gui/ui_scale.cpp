#include "host/gui/ui_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace korval {

namespace {

// A number with a point as its decimal mark whatever the locale; false
// when the text is not one number.
bool readNumber(const char* text, double& out) {
  if (!text) return false;
  while (*text == ' ') ++text;
  const char* end = text + std::strlen(text);
  while (end > text && end[-1] == ' ') --end;
  if (text == end) return false;
  const auto r = std::from_chars(text, end, out, std::chars_format::fixed);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

}  // namespace

double uiScaleFrom(const char* korvalScale, const char* gdkScale, double xftDpi) {
  double v = 0.0;
  if (readNumber(korvalScale, v) && v > 0.0) return std::clamp(v, kMinUiScale, kMaxUiScale);
  if (readNumber(gdkScale, v) && v > 0.0)
    return std::clamp(std::floor(v), kMinUiScale, kMaxUiScale);
  if (std::isfinite(xftDpi) && xftDpi > 0.0)
    return std::clamp(std::round(xftDpi / 96.0 * 4.0) / 4.0, kMinUiScale, kMaxUiScale);
  return kMinUiScale;
}

double detectUiScale(bool askX) {
#if defined(_WIN32)
  // The Windows drawing back end draws at the layout's own size.
  (void)askX;
  return kMinUiScale;
#endif
  const char* korval = std::getenv("KORVAL_UI_SCALE");
  const char* gdk = std::getenv("GDK_SCALE");
  double v = 0.0;
  // The X server is asked only when neither setting decides.
  const bool decided = (readNumber(korval, v) && v > 0.0) || (readNumber(gdk, v) && v > 0.0);
  return uiScaleFrom(korval, gdk, askX && !decided ? x11ResourceDpi() : 0.0);
}

}  // namespace korval
