// The content list's scroll bar: a track with a thumb as long as the page
// is of the whole. Its value is the first visible line. A press above or
// below the thumb moves one page, once per press however long it is
// held; a press on the thumb drags it; the wheel moves one line a notch.
// Every change is clamped to 0 .. max(total - page, 0), redrawn and
// reported (to the list that owns it).
// user-interface thread only.
#pragma once

#include "host/gui/view.h"

namespace korval {

class ListScrollBar : public CControl {
 public:
  ListScrollBar(const CRect& size, CControlListener* listener, std::int32_t tag,
                const CColor& track, const CColor& thumb);
  ~ListScrollBar() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

  // The number of lines in all (items / columns); clamps the value.
  void setTotal(float total);
  float getTotal() const { return total_; }
  void setPage(float page);
  float getPage() const { return page_; }
  // Sets the value without reporting it.
  void setFirstLine(float line);
  // The thumb in window pixels (empty when total is 0).
  CRect thumbRect() const;

 private:
  float clampLine(float line) const;
  void change(float line);

  CColor track_;
  CColor thumb_;
  float total_ = 0.0f;
  float page_ = 6.0f;
  bool dragging_ = false;
  int grabY_ = 0;
  float grabValue_ = 0.0f;
};

}  // namespace korval
