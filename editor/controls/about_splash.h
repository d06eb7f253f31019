// The about picture: a hot spot that shows the credits picture over the
// window on a click (the kit's splash screen) and writes up to two lines
// of text over it, bold, with a drop shadow or an outline.
// user-interface thread only.
#pragma once

#include <array>

#include "host/gui/controls.h"

namespace korval {

class AboutSplash : public CSplashScreen {
 public:
  struct TextLine {
    char text[256] = {};
    int x = 0;  // relative to the picture's top-left
    int y = 0;
    int size = 10;  // font height in pixels
    CColor colour = kWhiteCColor;
    bool shadow = false;
    bool outline = false;
  };

  AboutSplash(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* picture,
              const CRect& toDisplay);
  ~AboutSplash() override;

  void draw(CDrawContext* context) override;
  // Line 0 or 1; an empty text hides the line. Longer texts are cut.
  bool setTextLine(int line, const char* text, int x, int y, int size, const CColor& colour,
                   bool shadow, bool outline = false);
  const TextLine& textLine(int line) const { return lines_[line == 1 ? 1 : 0]; }

 private:
  std::array<TextLine, 2> lines_{};
};

}  // namespace korval
