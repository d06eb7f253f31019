/*
 * Keeps the first visible line in value, as a fraction-capable number between 0 and total minus
 * page. The setters only clamp it and mark the bar dirty, while user input goes through change,
 * which also redraws and reports to the listener. Drawing and hit testing share thumbRect, so a
 * press meets the thumb where it is shown.
 */
#include "editor/controls/list_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "host/gui/draw_context.h"

namespace korval {

ListScrollBar::ListScrollBar(const CRect& size, CControlListener* listener, std::int32_t tag,
                             const CColor& track, const CColor& thumb)
    : CControl(size, listener, tag), track_(track), thumb_(thumb) {
  setMax(0.0f);
}

ListScrollBar::~ListScrollBar() = default;

float ListScrollBar::clampLine(float line) const {
  // When all lines fit on a page the upper limit is 0, not negative, so the bar rests at the top.
  return std::clamp(line, 0.0f, std::max(total_ - page_, 0.0f));
}

void ListScrollBar::setTotal(float total) {
  total_ = std::max(0.0f, total);
  setMax(std::max(total_ - page_, 0.0f));
  value = clampLine(value);
  setDirty();
}

void ListScrollBar::setPage(float page) {
  page_ = std::max(1.0f, page);
  // A new page size moves the limit too, so setTotal works out the range and clamps the value
  // again.
  setTotal(total_);
}

void ListScrollBar::setFirstLine(float line) {
  value = clampLine(line);
  setDirty();
}

CRect ListScrollBar::thumbRect() const {
  if (total_ <= 0.0f) return CRect();
  // With a height of 104, 50 lines and a page of 10, a line takes 2 pixels: value 20 puts the
  // thumb from 42 to 62 below the top. A page longer than the list fills the track.
  float f = static_cast<float>(size.height() - 4) / total_;
  int top = size.top + 2 + static_cast<int>(value * static_cast<float>(size.height() - 4) / total_);
  int bottom =
      size.top + 2 + static_cast<int>(value * f) + static_cast<int>(f * std::min(page_, total_));
  return CRect(size.left + 2, top, size.right - 2, bottom);
}

void ListScrollBar::draw(CDrawContext* context) {
  if (context) {
    context->setFillColor(track_);
    context->fillRect(size);
    if (total_ > 0.0f) {
      context->setFillColor(thumb_);
      context->fillRect(thumbRect());
    }
  }
  setDirty(false);
}

void ListScrollBar::change(float line) {
  line = clampLine(line);
  if (line == value) return;
  value = line;
  redraw();
  if (listener) listener->valueChanged(frameContext(), this);
}

CMouseEventResult ListScrollBar::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  CRect thumb = thumbRect();
  if (thumb.isEmpty()) return kMouseEventCapture;
  if (where.y < thumb.top) {
    change(value - page_);
  } else if (where.y >= thumb.bottom) {
    change(value + page_);
  } else {
    dragging_ = true;
    grabY_ = where.y;
    grabValue_ = value;
  }
  // Hold the mouse until the release, so that a page press moves once.
  return kMouseEventCapture;
}

CMouseEventResult ListScrollBar::onMouseMoved(CPoint& where, int) {
  // The list may be emptied during a drag, and the scale below would then be zero.
  if (!dragging_ || total_ <= 0.0f) return kMouseEventHandled;
  float pixelsPerLine = static_cast<float>(size.height() - 4) / total_;
  // Measured from the press, not the last move, so rounding does not add up. At 2 pixels a line, 5
  // pixels down move 2.5 lines.
  change(grabValue_ + static_cast<float>(where.y - grabY_) / pixelsPerLine);
  return kMouseEventHandled;
}

CMouseEventResult ListScrollBar::onMouseUp(CPoint&, int buttons) {
  if (!(buttons & (kLButton | kMButton | kRButton))) dragging_ = false;
  return kMouseEventHandled;
}

bool ListScrollBar::onWheel(CDrawContext*, const CPoint&, float distance) {
  if (!mouseEnabled || distance == 0.0f) return false;
  // One line per event, whatever the distance; a positive one goes towards the top.
  change(value + (distance < 0.0f ? 1.0f : -1.0f));
  return true;
}

}  // namespace korval
