// Drawing for controls: colours, rectangles, lines, polygons and text in one
// of the kit's eight fonts, into the frame's picture or an off-screen
// picture. Coordinates are those of the target: window pixels for the
// frame, 0,0 at the top-left of an off-screen.
// user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "host/gui/geometry.h"
#include "host/gui/platform.h"

namespace korval {

class CFrame;
struct Surface;

// The eight standard fonts: Arial at 12, 18, 14, 12, 11, 10 and 9 pixels,
// then a symbol font at 13.
enum CFont : int {
  kSystemFont = 0,
  kNormalFontVeryBig,
  kNormalFontBig,
  kNormalFont,
  kNormalFontSmall,
  kNormalFontSmaller,
  kNormalFontVerySmall,
  kSymbolFont,
  kNumStandardFonts
};

enum CHoriTxtAlign : int { kLeftText = 0, kCenterText, kRightText };

enum CTxtFace : int { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

// A standard font's family and size, the same on every platform: Arial is
// the system's own on Windows and reaches Liberation Sans through
// fontconfig's metric aliases on Linux; the symbol font falls back to what
// the system offers for "Symbol".
struct StandardFont {
  const char* family;
  int size;
};
inline constexpr StandardFont kStandardFonts[kNumStandardFonts] = {
    {"Arial", 12}, {"Arial", 18}, {"Arial", 14}, {"Arial", 12},
    {"Arial", 11}, {"Arial", 10}, {"Arial", 9},  {"Symbol", 13},
};
// A font outside the eight is the system font.
inline const StandardFont& standardFont(CFont font) {
  return kStandardFonts[(font >= 0 && font < kNumStandardFonts) ? font : kSystemFont];
}
inline int standardFontSize(CFont font) { return standardFont(font).size; }

class CDrawContext {
 public:
  // A context drawing into `surface` (kept alive by its owner) on behalf of
  // `frame` (may be null for off-screen pictures outside any frame).
  CDrawContext(CFrame* frame, Surface* surface, double scale = 1.0);
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  void setFont(CFont font, int size = 0, int style = kNormalFace);
  CFont getFont() const { return font_; }
  int getFontSize() const { return fontSize_; }
  void setFontColor(const CColor& c) { fontColor_ = c; }
  CColor getFontColor() const { return fontColor_; }
  void setFillColor(const CColor& c) { fillColor_ = c; }
  CColor getFillColor() const { return fillColor_; }
  void setFrameColor(const CColor& c) { frameColor_ = c; }
  CColor getFrameColor() const { return frameColor_; }
  void setLineWidth(int width) { lineWidth_ = width < 1 ? 1 : width; }
  int getLineWidth() const { return lineWidth_; }

  void fillRect(const CRect& rect);
  // A one-line outline inside `rect`, in the frame colour.
  void drawRect(const CRect& rect);
  void moveTo(const CPoint& p) { pen_ = p; }
  void lineTo(const CPoint& p);
  void fillPolygon(const CPoint* points, int count);
  void drawPolygon(const CPoint* points, int count);
  // Text in the font colour, vertically centred in `rect` and clipped to
  // it; `opaque` first fills the rectangle with the fill colour.
  void drawString(const char* text, const CRect& rect, bool opaque = false,
                  CHoriTxtAlign align = kCenterText);
  int getStringWidth(const char* text);

  void setClipRect(const CRect& rect);
  void resetClipRect();
  CRect getClipRect() const { return clip_; }

  // The live mouse of the frame this context draws for.
  void getMouseLocation(CPoint& where);
  int getMouseButtons();

  CFrame* getFrame() const { return frame_; }
  // Draws into another picture from now on (the frame's, after a resize).
  // With a scale, everything is drawn that much larger while positions,
  // the clip and the damage stay in layout pixels.
  void retarget(Surface* surface, double scale = 1.0);
  double getScale() const { return scale_; }
  Surface* getSurface() const { return surface_; }
  // The part of the target drawn to since the last call.
  CRect takeDamage();

  // Paints `picture` with its point `from` at dest's top-left, inside dest
  // and the clip. kCopy replaces the pixels, kOver blends by the
  // picture's own alpha, further scaled by `alpha`.
  enum class Paint { kCopy, kOver };
  void paintSurface(Surface* picture, const CRect& dest, const CPoint& from, Paint mode,
                    std::uint8_t alpha = 255);

 protected:
  void damage(const CRect& r);
  void* cr_ = nullptr;  // cairo_t of the target

 private:
  CFrame* frame_;
  Surface* surface_;
  CFont font_ = kSystemFont;
  int fontSize_ = 12;
  int fontStyle_ = kNormalFace;
  CColor fontColor_ = kBlackCColor;
  CColor fillColor_ = kWhiteCColor;
  CColor frameColor_ = kBlackCColor;
  int lineWidth_ = 1;
  CPoint pen_;
  CRect clip_;
  double scale_ = 1.0;
  CRect all_;  // the target in layout pixels
  CRect damage_;
};

// A picture of its own, drawn like the window and then copied into it.
class COffscreenContext : public CDrawContext {
 public:
  COffscreenContext(CFrame* frame, int width, int height, const CColor& background = kBlackCColor);
  ~COffscreenContext() override;
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Copies the part of this picture at `source` to `dest` of `target`.
  void copyFrom(CDrawContext* target, const CRect& dest, const CPoint& source = CPoint());
  // The opposite: fills this picture from `source` of another context.
  void copyTo(CDrawContext* source, const CRect& dest, const CPoint& from = CPoint());
  // The picture's pixels, for inspection.
  ImageView pixels() const;

 private:
  std::unique_ptr<Surface> own_;
  int width_;
  int height_;
};

}  // namespace korval
