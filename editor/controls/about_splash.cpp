/*
 * Keeps two text lines and paints them over the splash picture while it is shown. setTextLine
 * copies the text and marks the view dirty; draw then paints the picture and each line that isn't
 * empty, measuring the text each time to size its box.
 */
#include "editor/controls/about_splash.h"

#include <cstring>

#include "host/gui/bitmap.h"

namespace korval {

AboutSplash::AboutSplash(const CRect& size, CControlListener* listener, std::int32_t tag,
                         CBitmap* picture, const CRect& toDisplay)
    : CSplashScreen(size, listener, tag, picture, toDisplay) {}

AboutSplash::~AboutSplash() = default;

bool AboutSplash::setTextLine(int line, const char* text, int x, int y, int size,
                              const CColor& colour, bool shadow, bool outline) {
  if (line < 0 || line > 1) return false;
  TextLine& l = lines_[line];
  // Leaves room for the terminating zero: a 300-character text keeps its first 255. A null text
  // counts as empty.
  std::size_t n = text ? std::min(std::strlen(text), sizeof l.text - 1) : 0;
  std::memcpy(l.text, text ? text : "", n);
  l.text[n] = 0;
  l.x = x;
  l.y = y;
  l.size = size;
  l.colour = colour;
  l.shadow = shadow;
  l.outline = outline;
  setDirty();
  return true;
}

void AboutSplash::draw(CDrawContext* context) {
  if (!isShown() || !context) {
    setDirty(false);
    return;
  }
  if (background) background->draw(context, toDisplay, offset);
  for (const TextLine& l : lines_) {
    if (!l.text[0]) continue;
    context->setFont(kNormalFont, l.size, kBoldFace);
    int w = context->getStringWidth(l.text);
    int x = toDisplay.left + l.x, y = toDisplay.top + l.y;
    auto put = [&](const CRect& r, const CColor& c) {
      context->setFontColor(c);
      context->drawString(l.text, r, false, kLeftText);
    };
    // Shadow and outline go down first so that the coloured text, at offset 1, covers them. The
    // shadow sits one pixel right of and below the text, the outline one pixel around it in eight
    // directions.
    if (l.shadow) put(CRect(x + 2, y + 2, x + w + 4, y + l.size + 4), kBlackCColor);
    if (l.outline) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy)
            put(CRect(x + 1 + dx, y + 1 + dy, x + w + 3 + dx, y + l.size + 3 + dy), kBlackCColor);
    }
    put(CRect(x + 1, y + 1, x + w + 3, y + l.size + 3), l.colour);
  }
  setDirty(false);
}

}  // namespace korval
