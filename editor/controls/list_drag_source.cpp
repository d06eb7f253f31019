/*
 * Runs one row drag at a time, with saved_ both holding the clean window picture and marking that
 * a drag is on. Each move wipes the last image from that picture, asks the view under the pointer
 * whether it takes the row, and draws the image again directly on the frame. The end wipes it once
 * more and may send the drop.
 */
#include "editor/controls/list_drag_source.h"

#include <algorithm>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"

namespace korval {

ListDragSource::ListDragSource(const CRect& dragArea, CBitmap* picture)
    : CControl(dragArea, nullptr, 0, picture) {
  mouseEnabled = false;
}

ListDragSource::~ListDragSource() = default;

void ListDragSource::draw(CDrawContext*) { setDirty(false); }

CView* ListDragSource::viewAt(const CPoint& where) const {
  if (!frame) return nullptr;
  // Searched from the last view down, so where views overlap the later one answers.
  for (int i = frame->getNbViews() - 1; i >= 0; --i) {
    CView* v = frame->getView(i);
    if (v != this && v->getMouseEnabled() && v->getMouseableArea().pointInside(where)) return v;
  }
  return nullptr;
}

bool ListDragSource::over(const CPoint& where) {
  CView* target = viewAt(where);
  if (!target) return false;
  DragMessage m;
  m.kind = kDragOver;
  m.x = where.x;
  m.y = where.y;
  m.type = type_;
  return target->notify(list_, &m) && m.accept;
}

void ListDragSource::begin(CView* list, int type, int item, const CPoint& start) {
  if (!frame || saved_) return;
  list_ = list;
  type_ = type;
  item_ = item;
  start_ = start;
  image_ = CRect();
  // Whatever waits to be drawn goes into the picture first, so putting
  // the saved picture back shows the window as it is.
  frame->paintIdle();
  const CRect& all = frame->getViewSize();
  saved_ = std::make_unique<COffscreenContext>(frame, all.width(), all.height());
  // copyTo fills the saved picture from the frame; copyFrom in restore puts a part of it back.
  saved_->copyTo(frame->getDrawContext(), CRect(0, 0, all.width(), all.height()));
}

void ListDragSource::restore() {
  if (!saved_ || image_.isEmpty() || !frame) return;
  saved_->copyFrom(frame->getDrawContext(), image_, CPoint(image_.left, image_.top));
}

void ListDragSource::move(const CPoint& where) {
  if (!saved_ || !frame) return;
  restore();
  accepting_ = over(where);
  int half = kImageSize / 2;
  // Centred on the pointer but kept inside the area: from 0 to 200, a pointer at 198 gives 185.
  // The inner max keeps the clamp's bounds in order when the area is smaller than the image.
  int x = std::clamp(where.x - half, size.left, std::max(size.left, size.right - kImageSize));
  int y = std::clamp(where.y - half, size.top, std::max(size.top, size.bottom - kImageSize));
  image_ = CRect(x, y, x + kImageSize, y + kImageSize);
  if (background) {
    CDrawContext* c = frame->getDrawContext();
    c->setClipRect(image_);
    background->drawTransparent(c, image_, CPoint(0, accepting_ ? 0 : kImageSize));
    c->resetClipRect();
  }
}

bool ListDragSource::end(const CPoint& where, int buttons) {
  if (!saved_) return false;
  restore();
  // Dropped before the message goes out, so isDragging is already false while the receiver handles
  // it.
  saved_.reset();
  image_ = CRect();
  // Another button still down calls the drop off.
  if (buttons & (kLButton | kMButton | kRButton)) return false;
  CView* target = viewAt(where);
  // Asked again at the release point, since accepting_ only tells about the last move.
  if (!target || !over(where)) return false;
  DragMessage m;
  m.kind = kDragDrop;
  m.x = start_.x;
  m.y = start_.y;
  m.type = type_;
  m.item = &item_;
  m.dropX = where.x;
  m.dropY = where.y;
  target->notify(list_, &m);
  return true;
}

void ListDragSource::cancel() {
  restore();
  saved_.reset();
  image_ = CRect();
}

}  // namespace korval
