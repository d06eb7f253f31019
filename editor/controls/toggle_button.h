// A two-state button: a picture with its off and on frames stacked
// vertically, drawn transparently; a left or right press toggles it,
// redraws and reports. Buttons of a radio group are switched off for the
// mouse by the editor while they are the group's choice.
// user-interface thread only.
#pragma once

#include "host/gui/view.h"

namespace korval {

class ToggleButton : public CControl {
 public:
  ToggleButton(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* picture,
               const CPoint& offset = CPoint());
  ~ToggleButton() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  void setBackground(CBitmap* picture) override;
  void setBackOffset(const CPoint& offset) override;

  // The frame the value shows: trunc(1.99 x value), 0 or 1.
  int frameIndex() const;

 private:
  bool vertical_ = true;
  int framePitch_ = 0;
  int stateCount_ = 2;
  float valueToState_ = 1.99f;
  float stateToValue_ = 1.0f;
};

}  // namespace korval
