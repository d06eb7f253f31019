/*
 * Draws the stock controls and turns clicks and keys into values. A user action changes the
 * control's value or text first, then repaints, and only then calls the listener, so the listener
 * sees the finished state. Drawing picks a part of the background picture from the value, or
 * builds text and hands it to drawText(), and then clears the dirty flag. The text edit works on a
 * separate buffer between takeFocus() and looseFocus(), and the splash screen swaps its own
 * rectangle while its picture is up.
 */
#include "host/gui/controls.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"
#include "host/gui/gui_editor.h"

namespace korval {

namespace {

// Copies at most capacity - 1 characters and always terminates, so 300 characters into 256 keep
// the first 255. Null counts as empty text. memmove allows src to lie inside dest, as when
// setText() is given a pointer from getText().
void copyText(char* dest, const char* src, int capacity) {
  if (!src) src = "";
  std::size_t n = std::min(std::strlen(src), static_cast<std::size_t>(capacity - 1));
  std::memmove(dest, src, n);
  dest[n] = 0;
}

}  // namespace

// --- COnOffButton ---

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                           CBitmap* bitmap)
    : CControl(size, listener, tag, bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
  if (background && context) {
    // The on frame starts one view height below the off frame: with a height of 20 and no offset,
    // value 1 reads from y 20. A value of exactly 0.5 still counts as off.
    CPoint from(backOffset.x, backOffset.y + (value > 0.5f ? size.height() : 0));
    if (transparencyEnabled)
      background->drawTransparent(context, size, from);
    else
      background->draw(context, size, from);
  }
  setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  value = value > 0.5f ? 0.0f : 1.0f;
  redraw();
  if (listener) listener->valueChanged(frameContext(), this);
  return kMouseEventHandled;
}

// --- CParamDisplay ---

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* bitmap, int s)
    : CControl(size, nullptr, 0, bitmap), style(s) {
  // Displays show; they do not take clicks unless a derived class does.
  mouseEnabled = false;
}

// Only one conversion is active at a time, so setting either kind clears the other.
void CParamDisplay::setStringConvert(StringConvert c) {
  convert = c;
  convert2 = nullptr;
  setDirty();
}

void CParamDisplay::setStringConvert(StringConvert2 c, void* userData) {
  convert = nullptr;
  convert2 = c;
  convertData = userData;
  setDirty();
}

void CParamDisplay::draw(CDrawContext* context) {
  // The conversions are not told the buffer's size: what they write, terminator included, must fit
  // in 256 characters.
  char string[256] = {};
  if (convert2)
    convert2(value, string, convertData);
  else if (convert)
    convert(value, string);
  else
    std::snprintf(string, sizeof string, "%2.2f", value);
  drawText(context, string);
  setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* string) {
  if (!context || (style & kNoDrawStyle)) return;
  if (background) {
    drawBackground(context, transparencyEnabled);
  } else if (!textTransparent) {
    context->setFillColor(backColor);
    context->fillRect(size);
  }
  // The outline goes only with the plain back colour; a picture or transparent text suppresses it
  // whatever the style says.
  if (!(style & kNoFrame) && !background && !textTransparent) {
    context->setFrameColor(frameColor);
    context->drawRect(size);
  }
  if ((style & kNoTextStyle) || !string || !*string) return;
  context->setFont(font, fontSize);
  // A pixel of air on the side the text leans to, so it does not touch
  // the outline.
  CRect r = size;
  if (horiAlign == kLeftText) r.left += 1;
  if (horiAlign == kRightText) r.right -= 1;
  // The shadow is drawn first so that the text covers it where they overlap.
  if (style & kShadowText) {
    CRect s = r;
    s.offset(1, 1);
    context->setFontColor(shadowColor);
    context->drawString(string, s, false, horiAlign);
  }
  context->setFontColor(fontColor);
  context->drawString(string, r, false, horiAlign);
}

// --- CTextEdit ---

CTextEdit::CTextEdit(const CRect& size, CControlListener* l, std::int32_t t, const char* initial,
                     CBitmap* bitmap, int s)
    : CParamDisplay(size, bitmap, s) {
  // The base constructor was given no listener and tag 0 and switched the mouse off; an editable
  // field needs all three.
  listener = l;
  tag = t;
  mouseEnabled = true;
  copyText(text, initial, kTextCapacity);
}

// Changes the shown text only. During an edit the edit buffer is untouched, and committing it
// overwrites what was set here.
void CTextEdit::setText(const char* t) {
  copyText(text, t, kTextCapacity);
  setDirty();
}

// The caller's buffer needs room for kTextCapacity characters.
void CTextEdit::getText(char* out) const {
  if (out) std::strcpy(out, text);
}

void CTextEdit::setTextEditConvert(EditConvert c, void* userData) {
  editConvert = c;
  editConvertData = userData;
}

void CTextEdit::setStringToValue(StringToValue c, void* userData) {
  toValue = c;
  toValueData = userData;
}

void CTextEdit::draw(CDrawContext* context) {
  if (!context) return;
  if (!editing) {
    drawText(context, text);
    setDirty(false);
    return;
  }
  // While editing: the back colour behind the text, and a caret.
  context->setFillColor(backColor);
  context->fillRect(size);
  context->setFont(font, fontSize);
  context->setFontColor(fontColor);
  CRect r = size;
  r.left += 1;
  int full = context->getStringWidth(edit);
  // Keep the caret in view when the text is wider than the field.
  int shift = std::max(0, full + 3 - r.width());
  CRect shown = r;
  shown.left -= shift;
  context->drawString(edit, shown.intersect(size).isEmpty() ? r : shown, false, kLeftText);
  char head[kTextCapacity];
  std::memcpy(head, edit, caret);
  head[caret] = 0;
  int x = shown.left + context->getStringWidth(head);
  // The shift follows the whole text, not the caret, so a caret moved far left would fall outside
  // the field; it is held at the edge instead. The field must be at least one pixel wide for the
  // bounds to be in order.
  x = std::clamp(x, size.left, size.right - 1);
  context->setFrameColor(fontColor);
  context->moveTo(CPoint(x, size.top + 1));
  context->lineTo(CPoint(x, size.bottom - 2));
  setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  // A click in a field that already has the focus is accepted but leaves the caret and the edit
  // alone.
  if (frame && frame->getFocusView() != this) {
    frame->setFocusView(this);
  } else if (!frame) {
    takeFocus();
  }
  return kMouseEventHandled;
}

void CTextEdit::takeFocus() {
  // Without this, a repeated call would overwrite the running edit with the old text.
  if (editing) return;
  editing = true;
  cancelled = false;
  // The edit starts as a copy, so text stays intact until looseFocus() commits and Escape has
  // nothing to undo.
  std::memcpy(edit, text, kTextCapacity);
  caret = static_cast<int>(std::strlen(edit));
  redraw();
}

void CTextEdit::looseFocus() {
  if (!editing) return;
  // Cleared before anything is called, so that a nested call returns at once and the redraw shows
  // the committed text.
  editing = false;
  if (!cancelled) {
    char output[kTextCapacity] = {};
    if (editConvert)
      editConvert(edit, output, editConvertData);
    else
      std::memcpy(output, edit, kTextCapacity);
    output[kTextCapacity - 1] = 0;
    copyText(text, output, kTextCapacity);
    float v = 0.0f;
    // A conversion that returns false keeps the old value, yet the new text stays and the listener
    // is still told. Without a conversion "12abc" gives 12 and "abc" gives 0.
    if (toValue && toValue(text, v, toValueData))
      value = v;
    else if (!toValue)
      value = static_cast<float>(std::strtol(text, nullptr, 10));
    redraw();
    if (listener) listener->valueChanged(frame ? frame->getDrawContext() : nullptr, this);
  } else {
    redraw();
  }
  cancelled = false;
}

// Returns 1 for a key it used and -1 for one it did not, including every key while no edit is
// running. The caret stays between 0 and the text's length.
int CTextEdit::onKeyDown(const KeyCode& key) {
  if (!editing) return -1;
  int length = static_cast<int>(std::strlen(edit));
  switch (key.virtualKey) {
    case kKeyReturn:
    case kKeyEnter:
      if (frame)
        frame->setFocusView(nullptr);
      else
        looseFocus();
      return 1;
    case kKeyEscape:
      // Must be set before the focus goes, because looseFocus() reads it to decide whether to
      // commit.
      cancelled = true;
      if (frame)
        frame->setFocusView(nullptr);
      else
        looseFocus();
      return 1;
    case kKeyBack:
      if (caret > 0) {
        // The count includes the terminator: in "abcd" with the caret at 2, three bytes ("cd" and
        // the zero) move down one, leaving "acd" and the caret at 1.
        std::memmove(edit + caret - 1, edit + caret, length - caret + 1);
        --caret;
      }
      break;
    case kKeyDelete:
      if (caret < length) std::memmove(edit + caret, edit + caret + 1, length - caret);
      break;
    case kKeyLeft:
      if (caret > 0) --caret;
      break;
    case kKeyRight:
      if (caret < length) ++caret;
      break;
    case kKeyHome:
      caret = 0;
      break;
    case kKeyEnd:
      caret = length;
      break;
    default:
      // Takes printable ASCII only, and stops at 255 characters so that the terminator still fits.
      if (key.character >= 0x20 && key.character < 0x7f && length < kTextCapacity - 1) {
        std::memmove(edit + caret + 1, edit + caret, length - caret + 1);
        edit[caret++] = static_cast<char>(key.character);
      } else {
        return -1;
      }
  }
  redraw();
  return 1;
}

// --- CSplashScreen ---

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* l, std::int32_t t,
                             CBitmap* bitmap, const CRect& display, const CPoint& from)
    : CControl(size, l, t, bitmap), toDisplay(display), keepSize(size), offset(from) {}

void CSplashScreen::draw(CDrawContext* context) {
  if (isShown() && background && context) {
    if (transparencyEnabled)
      background->drawTransparent(context, toDisplay, offset);
    else
      background->draw(context, toDisplay, offset);
  }
  setDirty(false);
}

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, int buttons) {
  if (!mouseEnabled || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  if (isShown()) {
    unSplash();
  } else {
    value = 1.0f;
    // The view grows to the picture's rectangle while shown, and its own rectangle is kept for
    // unSplash() to restore.
    keepSize = size;
    size = toDisplay;
    mouseableArea = toDisplay;
    if (frame) frame->setModalView(this);
  }
  if (listener) listener->valueChanged(frameContext(), this);
  return kMouseEventHandled;
}

void CSplashScreen::unSplash() {
  if (!isShown()) return;
  // Goes to 0 before the modal place is given up, so a repaint caused by that no longer draws the
  // picture.
  value = 0.0f;
  // Leave the modal place while still covering the picture's rectangle, so
  // the frame repaints all of it.
  if (frame && frame->getModalView() == this) frame->setModalView(nullptr);
  size = keepSize;
  mouseableArea = keepSize;
  setDirty(false);
}

// --- CMovieBitmap ---

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* l, std::int32_t t, int frames,
                           int frameHeight, CBitmap* bitmap, const CPoint& from)
    : CControl(size, l, t, bitmap),
      subPixmaps(frames > 0 ? frames : 1),
      heightOfOneImage(frameHeight > 0 ? frameHeight : size.height()),
      offset(from) {
  mouseEnabled = false;
}

// Maps vmin to the first frame and vmax to the last, rounding to the nearest: with 5 frames over 0
// to 1, value 0.6 gives 2.4 and so frame 2. An empty range divides by 1 instead of 0, and values
// outside the range stop at the first or last frame.
int CMovieBitmap::currentFrame() const {
  float v = (value - vmin) / ((vmax - vmin) != 0.0f ? (vmax - vmin) : 1.0f);
  int frame = static_cast<int>(std::lround(v * (subPixmaps - 1)));
  return std::clamp(frame, 0, subPixmaps - 1);
}

void CMovieBitmap::draw(CDrawContext* context) {
  if (background && context) {
    CPoint from(offset.x, offset.y + currentFrame() * heightOfOneImage);
    if (transparencyEnabled)
      background->drawTransparent(context, size, from);
    else
      background->draw(context, size, from);
  }
  setDirty(false);
}

}  // namespace korval
