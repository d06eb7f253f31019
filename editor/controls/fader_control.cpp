/*
 * Turns pointer positions into a value and the value into a handle position. A press fixes the
 * reference point and opens the host's edit gesture, then runs the move code at once, so a press
 * and a drag share one path. Moves go through change, which clamps, redraws and reports. Release
 * and cancel both end in endDrag, which closes the gesture.
 */
#include "editor/controls/fader_control.h"

#include <algorithm>

#include "host/gui/bitmap.h"
#include "host/gui/draw_context.h"
#include "host/gui/gui_editor.h"

namespace korval {

FaderControl::FaderControl(const CRect& size, CControlListener* listener, std::int32_t tag,
                           CBitmap* handle, CBitmap* background, const CPoint& offset,
                           const CurrentPadSource* pads)
    : CControl(size, listener, tag, background),
      handle_(handle),
      handleWidth_(handle ? handle->getWidth() : 0),
      handleHeight_(handle ? handle->getHeight() / 2 : 0),
      minPos_(size.top),
      maxPos_(size.bottom - (handle ? handle->getHeight() / 2 : 0) / 2),
      pads_(pads) {
  if (handle_) handle_->remember();
  backOffset = offset;
  transparencyEnabled = true;
  handleTop_ = size.top + handleTopFor(value);
}

FaderControl::~FaderControl() {
  if (handle_) handle_->forget();
}

// With a control 100 high and a handle frame 20 high the travel is 90: value 1 gives 0, 0.5 gives
// 44, and 0 gives 90, which the clamp brings back to 80 so that the handle stays inside.
int FaderControl::handleTopFor(float v) const {
  int a = static_cast<int>((1.0f - v) * resolution_);
  int top = static_cast<int>(static_cast<long>(maxPos_ - minPos_) * a / 9999) + handleOffset_.y;
  return std::clamp(top, 0, std::max(0, size.height() - handleHeight_));
}

void FaderControl::draw(CDrawContext* context) {
  if (!context) return;
  // Background and handle are put together off screen and copied in one step, so the window never
  // shows the background without the handle.
  COffscreenContext off(getFrame(), size.width(), size.height());
  if (background) background->draw(&off, CRect(0, 0, size.width(), size.height()), backOffset);
  int top = handleTopFor(value);
  if (handle_) {
    CRect r(handleOffset_.x, top, handleOffset_.x + handleWidth_, top + handleHeight_);
    handle_->drawTransparent(&off, r, CPoint(0, pressed_ ? handleHeight_ : 0));
  }
  off.copyFrom(context, size);
  handleTop_ = size.top + top;
  setDirty(false);
}

// Without a pad source the tag itself is the parameter. With one, pad 2 and tag 3 give 2 x 15 + 3
// = 33.
int FaderControl::announcedParameter() const {
  if (!pads_) return tag;
  int pad = pads_->currentPad();
  return pad >= 0 ? pad * kParametersPerPad + tag : -1;
}

float FaderControl::valueAt(int y) const {
  int range = std::max(1, maxPos_ - minPos_);
  return 1.0f - static_cast<float>(y - grabY_) / static_cast<float>(range);
}

void FaderControl::change(float next) {
  next = std::clamp(next, vmin, vmax);
  // Moves that leave the value as it is, such as those past either end, neither redraw nor report.
  if (next == value) return;
  value = next;
  redraw();
  if (listener) listener->valueChanged(frameContext(), this);
}

CMouseEventResult FaderControl::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  if (pressed_) return kMouseEventHandled;  // a second button during the drag
  // A right press counts as a left one with Shift.
  rightDrag_ = (buttons & kRButton) && !(buttons & kLButton);
  if (rightDrag_) buttons = (buttons & ~kRButton) | kLButton | kShift;
  // This path starts no drag: pressed_ stays false, so later moves do nothing and no gesture is
  // opened.
  if (buttons & kControl) {
    value = getDefaultValue();
    bounceValue();
    redraw();
    if (listener) listener->valueChanged(frameContext(), this);
    return kMouseEventHandled;
  }
  // The handle's middle follows the pointer, wherever the press was.
  grabY_ = freeClick_ ? minPos_ + handleHeight_ / 2 : where.y;
  // Kept for the whole drag, so that endEdit names the same parameter as beginEdit even if the
  // current pad changes meanwhile.
  announced_ = announcedParameter();
  if (announced_ >= 0)
    if (AEffGUIEditor* e = getEditor()) e->beginEdit(announced_);
  pressed_ = true;
  // Starting as coarse makes a press with Shift count as a switch to fine in onMouseMoved, which
  // takes its reference there and leaves the handle where it is.
  fine_ = false;
  redraw();
  onMouseMoved(where, buttons);
  return kMouseEventCapture;
}

CMouseEventResult FaderControl::onMouseMoved(CPoint& where, int buttons) {
  if (!pressed_) return kMouseEventHandled;
  if (rightDrag_) buttons |= kShift;
  if (buttons & kControl) {
    change(ownDefault_);
    return kMouseEventHandled;
  }
  bool fine = (buttons & kShift) != 0;
  if (fine != fine_) {
    fine_ = fine;
    if (fine) {
      // Fine dragging starts from where the handle is now.
      fineValue_ = value;
      fineY_ = where.y;
    } else {
      // Back to coarse: the handle stays, the pointer takes it from here.
      int range = std::max(1, maxPos_ - minPos_);
      // This is valueAt solved for grabY_: with a range of 90, value 0.5 and the pointer at 200 it
      // gives 155, and valueAt(200) is 0.5 again.
      grabY_ = where.y - static_cast<int>((1.0f - value) * static_cast<float>(range));
    }
  }
  float next = valueAt(where.y);
  // Only the distance from fineY_ counts: 9 pixels up on a range of 90 add 0.01 instead of 0.1.
  if (fine_) next = fineValue_ + (next - valueAt(fineY_)) / fineDivisor_;
  change(next);
  return kMouseEventHandled;
}

void FaderControl::endDrag() {
  if (!pressed_) return;
  pressed_ = false;
  if (announced_ >= 0)
    if (AEffGUIEditor* e = getEditor()) e->endEdit(announced_);
  announced_ = -1;
  redraw();
}

CMouseEventResult FaderControl::onMouseUp(CPoint&, int buttons) {
  if (!(buttons & (kLButton | kRButton))) endDrag();
  return kMouseEventHandled;
}

void FaderControl::onMouseCancel() { endDrag(); }

}  // namespace korval
