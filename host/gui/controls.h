// The kit's stock controls: a two-state button, a value display, an inline
// text edit, a splash screen and a movie bitmap. The option menu has a
// header of its own.
// user-interface thread only.
#pragma once

#include <cstdint>

#include "host/gui/draw_context.h"
#include "host/gui/view.h"

namespace korval {

// A picture with two frames stacked vertically: off on top, on below.
class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag,
               CBitmap* background);
  void draw(CDrawContext* context) override;
  // A left click toggles the value, redraws and reports.
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
};

// Display styles; they combine as bits.
enum CParamDisplayStyle : int {
  kNoTextStyle = 1 << 0,  // no text
  kNoDrawStyle = 1 << 1,  // nothing at all
  kShadowText = 1 << 2,   // text with a shadow one pixel down and right
  kNoFrame = 1 << 3,      // no outline
  kCheckStyle = 1 << 4,   // option menus: check mark on the current entry
};

// Shows the value as text (through a conversion, else "%2.2f") over the
// background picture's part under it, or over the back colour.
class CParamDisplay : public CControl {
 public:
  using StringConvert = void (*)(float value, char* string);
  using StringConvert2 = void (*)(float value, char* string, void* userData);

  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int style = 0);
  void draw(CDrawContext* context) override;

  void setFont(CFont font, int fontSize = 0) {
    this->font = font;
    this->fontSize = fontSize;
    setDirty();
  }
  CFont getFont() const { return font; }
  void setFontColor(const CColor& c) {
    fontColor = c;
    setDirty();
  }
  CColor getFontColor() const { return fontColor; }
  void setBackColor(const CColor& c) {
    backColor = c;
    setDirty();
  }
  CColor getBackColor() const { return backColor; }
  void setFrameColor(const CColor& c) {
    frameColor = c;
    setDirty();
  }
  void setShadowColor(const CColor& c) {
    shadowColor = c;
    setDirty();
  }
  void setHoriAlign(CHoriTxtAlign align) {
    horiAlign = align;
    setDirty();
  }
  CHoriTxtAlign getHoriAlign() const { return horiAlign; }
  void setStyle(int s) {
    style = s;
    setDirty();
  }
  int getStyle() const { return style; }
  // Transparent text leaves the back colour out when there is no picture.
  void setTextTransparency(bool state) {
    textTransparent = state;
    setDirty();
  }
  void setStringConvert(StringConvert convert);
  void setStringConvert(StringConvert2 convert, void* userData);

 protected:
  // Background (picture part or back colour), outline, then `text`.
  void drawText(CDrawContext* context, const char* text);

  CFont font = kSystemFont;
  int fontSize = 0;
  CColor fontColor = kWhiteCColor;
  CColor backColor = kBlackCColor;
  CColor frameColor = kBlackCColor;
  CColor shadowColor = kRedCColor;
  CHoriTxtAlign horiAlign = kCenterText;
  int style;
  bool textTransparent = false;
  StringConvert convert = nullptr;
  StringConvert2 convert2 = nullptr;
  void* convertData = nullptr;
};

// A display whose text the user edits in place: a click starts editing,
// keys change the text, Return (or a click elsewhere) ends it, Escape
// throws the edit away. At the end the typed text goes through the
// edit-end conversion, becomes the shown text, is turned into the value
// and reported.
class CTextEdit : public CParamDisplay {
 public:
  using EditConvert = void (*)(char* input, char* output, void* userData);
  using StringToValue = bool (*)(const char* text, float& value, void* userData);
  static constexpr int kTextCapacity = 256;

  CTextEdit(const CRect& size, CControlListener* listener, std::int32_t tag,
            const char* text = nullptr, CBitmap* background = nullptr, int style = 0);

  void setText(const char* text);
  void getText(char* out) const;
  const char* getText() const { return text; }
  bool isEditing() const { return editing; }

  // `output` has room for kTextCapacity characters.
  void setTextEditConvert(EditConvert convert, void* userData = nullptr);
  // Without one the value is the text's integer part.
  void setStringToValue(StringToValue convert, void* userData = nullptr);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  int onKeyDown(const KeyCode& key) override;
  void takeFocus() override;
  void looseFocus() override;

 protected:
  char text[kTextCapacity] = {};
  char edit[kTextCapacity] = {};
  int caret = 0;
  bool editing = false;
  bool cancelled = false;
  EditConvert editConvert = nullptr;
  void* editConvertData = nullptr;
  StringToValue toValue = nullptr;
  void* toValueData = nullptr;
};

// A hot spot that shows a picture in a larger rectangle on a click, as the
// frame's modal view, and hides it on the next click anywhere.
class CSplashScreen : public CControl {
 public:
  CSplashScreen(const CRect& size, CControlListener* listener, std::int32_t tag,
                CBitmap* background, const CRect& toDisplay, const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  void unSplash();
  const CRect& getDisplayRect() const { return toDisplay; }
  bool isShown() const { return value >= 0.5f; }

 protected:
  CRect toDisplay;
  CRect keepSize;
  CPoint offset;
};

// A picture of equal frames stacked vertically; the value picks the frame.
class CMovieBitmap : public CControl {
 public:
  CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag, int subPixmaps,
               int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  int currentFrame() const;

 protected:
  int subPixmaps;
  int heightOfOneImage;
  CPoint offset;
};

}  // namespace korval
