// A vertical fader: a handle picture (normal and pressed frames stacked)
// that slides over the part of the window's background under the control;
// value 1 at the top, 0 at the bottom.
//
// Mouse: a left press moves the handle's middle to the pointer and drags
// it; a right press (or Shift) drags ten times finer, from where the
// handle is; Ctrl at the press sets the kit's default 0.5, Ctrl held
// during a drag sets the fader's own default 0.0001. Each change redraws
// and reports. The drag is announced to the host as the gesture of the
// parameter it writes: current pad x 15 + tag, with the current pad from
// the editor's CurrentPadSource (no announcement without a current pad).
// user-interface thread only.
#pragma once

#include "editor/controls/editor_links.h"
#include "host/gui/view.h"

namespace korval {

class FaderControl : public CControl {
 public:
  static constexpr int kParametersPerPad = 15;

  // `background` is the window's background picture, drawn from
  // `backOffset` (the control's own top-left) under the handle.
  FaderControl(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* handle,
               CBitmap* background, const CPoint& backOffset,
               const CurrentPadSource* pads = nullptr);
  ~FaderControl() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  void onMouseCancel() override;

  void setCurrentPadSource(const CurrentPadSource* pads) { pads_ = pads; }
  // The host parameter a drag announces now, or -1 for none.
  int announcedParameter() const;
  bool isPressed() const { return pressed_; }
  // The handle's top in window pixels as last drawn.
  int handleTop() const { return handleTop_; }
  // Where the handle's top goes for `value`, relative to the control.
  int handleTopFor(float value) const;

 private:
  float valueAt(int y) const;
  void change(float next);
  void endDrag();

  CBitmap* handle_;
  CPoint handleOffset_;
  int handleWidth_;
  int handleHeight_;
  int minPos_;
  int maxPos_;
  int handleTop_ = 0;
  bool pressed_ = false;
  bool freeClick_ = true;
  float resolution_ = 9999.99f;
  float fineDivisor_ = 10.0f;
  float ownDefault_ = 0.0001f;
  const CurrentPadSource* pads_;
  // The drag: the point the handle's middle follows, the fine-drag
  // reference and the parameter announced at its start.
  int grabY_ = 0;
  bool fine_ = false;
  float fineValue_ = 0.0f;
  int fineY_ = 0;
  bool rightDrag_ = false;
  int announced_ = -1;
};

}  // namespace korval
