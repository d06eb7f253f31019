/*
 * Turns a control's value into one frame of a stacked picture and steps that value on a press.
 * setBackground derives the frame height that draw multiplies by frameIndex, so a new picture has
 * to come in through it. A press changes the value, redraws and then tells the listener, which
 * already sees the new value.
 */
#include "editor/controls/toggle_button.h"

#include "host/gui/bitmap.h"

namespace korval {

ToggleButton::ToggleButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                           CBitmap* picture, const CPoint& offset)
    : CControl(size, listener, tag) {
  transparencyEnabled = true;
  backOffset = offset;
  setBackground(picture);
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setBackground(CBitmap* picture) {
  CControl::setBackground(picture);
  vertical_ = picture != nullptr;
  // A picture 32 high gives a pitch of 16. Null gives 0, and draw then skips the picture.
  framePitch_ = picture ? picture->getHeight() / stateCount_ : 0;
}

void ToggleButton::setBackOffset(const CPoint& offset) {
  CControl::setBackOffset(offset);
  setDirty();
}

int ToggleButton::frameIndex() const {
  int frame = static_cast<int>(valueToState_ * value);
  return frame < 0 ? 0 : (frame >= stateCount_ ? stateCount_ - 1 : frame);
}

void ToggleButton::draw(CDrawContext* context) {
  if (background && context && vertical_) {
    CPoint from(backOffset.x, backOffset.y + frameIndex() * framePitch_);
    background->drawTransparent(context, size, from);
  }
  setDirty(false);
}

CMouseEventResult ToggleButton::onMouseDown(CPoint&, int buttons) {
  if (!mouseEnabled || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // From 0 this gives 1; from 1, trunc(1.99) + 1 = 2, and 2 % 2 leads back to 0.
  float next = static_cast<float>((static_cast<int>(valueToState_ * value) + 1) % stateCount_) /
               stateToValue_;
  if (next != value) {
    value = next;
    redraw();
    if (listener) listener->valueChanged(frameContext(), this);
  }
  return kMouseEventHandled;
}

}  // namespace korval
