// How much larger than its pixel layout the editor is drawn: the user's
// KORVAL_UI_SCALE (1 to 3, fractions allowed), else the desktop's
// GDK_SCALE, else the X resource Xft.dpi / 96 rounded to a quarter; never
// below 1. Layout, hit areas and everything a view sees stay in layout
// pixels; only the frame's window and picture are scaled.
// user-interface thread only.
#pragma once

namespace korval {

inline constexpr double kMinUiScale = 1.0;
inline constexpr double kMaxUiScale = 3.0;

// The two settings as texts (null when unset) and the X resource's dpi
// (0 when unknown), so the rule can be tested apart from the environment.
double uiScaleFrom(const char* korvalScale, const char* gdkScale, double xftDpi);
// The rule applied to this process's environment and, when `askX` is
// set, the X server's resources.
double detectUiScale(bool askX);
// Xft.dpi of the display in DISPLAY, or 0 (the X back end answers it).
double x11ResourceDpi();

}  // namespace korval
