#include "editor/text_conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/player_editor.h"

namespace korval {

namespace {

const char* skipSpaces(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

}  // namespace

float readTempo(const char* text) {
  if (!text) return kDefaultTempo;
  text = skipSpaces(text);
  const char* end = text + std::strlen(text);
  if (*text == '+') ++text;
  double value = 0.0;
  // from_chars reads the C locale's form, not the process's locale.
  const auto result = std::from_chars(text, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = *text == '-' ? kMinTempo : kMaxTempo;
  else if (result.ec != std::errc() || !std::isfinite(value))
    return kDefaultTempo;
  return static_cast<float>(std::clamp(value, double{kMinTempo}, double{kMaxTempo}));
}

std::int32_t readWhole(const char* text, std::int32_t low, std::int32_t high) {
  if (!text) return std::clamp(0, low, high);
  text = skipSpaces(text);
  const char* end = text + std::strlen(text);
  if (*text == '+') ++text;
  long long value = 0;
  const auto result = std::from_chars(text, end, value);
  if (result.ec == std::errc::result_out_of_range) return *text == '-' ? low : high;
  if (result.ec != std::errc()) return std::clamp(0, low, high);
  return static_cast<std::int32_t>(
      std::clamp(value, static_cast<long long>(low), static_cast<long long>(high)));
}

void showTempo(float tempo, char* out) {
  // A damaged record may hold any float: NaN shows as the default and the
  // rest within what the text (and the conversion below) can hold.
  const double shown =
      std::isnan(tempo) ? kDefaultTempo : std::clamp(static_cast<double>(tempo), -1.0e6, 1.0e6);
  // Two decimals by hand: snprintf's "%.2f" would follow the locale's mark.
  const long hundredths = std::lround(shown * 100.0);
  std::snprintf(out, 32, "%ld.%02ld", hundredths / 100, std::labs(hundredths % 100));
}

void showWhole(std::int32_t value, char* out) { std::snprintf(out, 32, "%d", value); }

void PlayerEditor::installTextConversions() {
  tempoEdit_->setTextEditConvert(
      [](char* input, char* output, void*) { showTempo(readTempo(input), output); });
  semitoneEdit_->setTextEditConvert(
      [](char* input, char* output, void*) { showWhole(readWhole(input, -12, 12), output); });
  fineEdit_->setTextEditConvert(
      [](char* input, char* output, void*) { showWhole(readWhole(input, -50, 50), output); });
}

}  // namespace korval
