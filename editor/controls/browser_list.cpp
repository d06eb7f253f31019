/*
 * Shows a window of rows and columns onto a flat array of items, starting at scroll_, and reports
 * clicks to the listener, which reads clickType_ to tell them apart. Rows are added first; scroll
 * and selection are then limited to the rows present. The scroll position travels both ways:
 * updateScrollBar passes it to the bar, and valueChanged takes it back. A press remembers its
 * item, so that a later move can hand that item to the drag source.
 */
#include "editor/controls/browser_list.h"

#include <algorithm>
#include <cstdlib>

#include "editor/controls/list_drag_source.h"
#include "editor/controls/list_scroll_bar.h"
#include "host/gui/bitmap.h"
#include "host/gui/frame.h"

namespace korval {

namespace {
constexpr CColor kSelectedText{255, 255, 0, 0};
// The pointer must move this far from the press before a drag starts.
constexpr int kDragThreshold = 3;
}  // namespace

// Rows and columns are at least 1, which keeps the cell divisions valid. Cell sizes are whole
// pixels; any remainder stays at the right and bottom edges.
BrowserList::BrowserList(const CRect& size, CControlListener* listener, std::int32_t tag, int rows,
                         int columns, CBitmap* background, const CColor& highlight,
                         const CColor& second)
    : CControl(size, listener, tag, background),
      columns_(std::max(1, columns)),
      rows_(std::max(1, rows)),
      columnWidth_(size.width() / std::max(1, columns)),
      rowHeight_(size.height() / std::max(1, rows)),
      highlight_(highlight),
      second_(second) {
  // Makes draw take the part of the background picture that lies at the list's own position.
  backOffset = CPoint(size.left, size.top);
}

// Returns the references taken by the setters; the frame's references are separate and go in
// removed.
BrowserList::~BrowserList() {
  if (markPicture_) markPicture_->forget();
  if (scrollBar_) static_cast<CView*>(scrollBar_)->forget();
  if (dragSource_) static_cast<CView*>(dragSource_)->forget();
}

void BrowserList::setFont(CFont font, int size) {
  font_ = font;
  fontSize_ = size;
  setDirty();
}

void BrowserList::setMarkPicture(CBitmap* picture) {
  // Remember comes before forget: setting the same picture again could otherwise destroy it in
  // between.
  if (picture) picture->remember();
  if (markPicture_) markPicture_->forget();
  markPicture_ = picture;
  setDirty();
}

void BrowserList::setScrollBar(ListScrollBar* bar) {
  if (bar) static_cast<CView*>(bar)->remember();
  if (scrollBar_) static_cast<CView*>(scrollBar_)->forget();
  scrollBar_ = bar;
  if (bar) {
    // The bar reports its movements to valueChanged here; its page is measured in lines, not
    // items.
    bar->setListener(this);
    bar->setPage(static_cast<float>(rows_));
  }
  updateScrollBar();
}

void BrowserList::setDragSource(ListDragSource* source) {
  if (source) static_cast<CView*>(source)->remember();
  if (dragSource_) static_cast<CView*>(dragSource_)->forget();
  dragSource_ = source;
}

bool BrowserList::attached(CView* parent) {
  CControl::attached(parent);
  // The frame forgets the views it holds when it goes: it gets a
  // reference of its own on each, beside the list's.
  for (CView* v : {static_cast<CView*>(scrollBar_), static_cast<CView*>(dragSource_)}) {
    if (!v || !frame) continue;
    v->remember();
    // If the frame refuses the view, the reference taken for it is given back.
    if (!frame->addView(v)) v->forget();
  }
  return true;
}

bool BrowserList::removed(CView* parent) {
  // Runs before the base class's removed, while frame is still there to ask. The list keeps its
  // own references, so the views can be attached again.
  for (CView* v : {static_cast<CView*>(scrollBar_), static_cast<CView*>(dragSource_)})
    if (v && frame && frame->isChild(v)) frame->removeView(v, true);
  // The cached background is dropped here and rebuilt by the next draw.
  ground_.reset();
  return CControl::removed(parent);
}

void BrowserList::clearRows() {
  count_ = 0;
  scroll_ = 0;
  selection_ = -1;
  updateScrollBar();
  setDirty();
}

// Index and mark are stored as eight bits, so both must lie within 0 .. 255 to read back
// unchanged. A full list refuses the row and answers false.
bool BrowserList::addRow(const char* name, int index, int mark) {
  if (count_ >= kMaxRows) return false;
  Row& r = items_[count_++];
  r.name = name ? name : "";
  r.index = static_cast<std::uint8_t>(index);
  r.mark = static_cast<std::uint8_t>(mark);
  setDirty();
  return true;
}

const char* BrowserList::rowName(int row) const {
  return row >= 0 && row < count_ ? items_[row].name.c_str() : "";
}

int BrowserList::rowIndex(int row) const {
  return row >= 0 && row < count_ ? items_[row].index : -1;
}

int BrowserList::rowMark(int row) const { return row >= 0 && row < count_ ? items_[row].mark : -1; }

void BrowserList::setRowMark(int row, int mark) {
  if (row < 0 || row >= count_) return;
  items_[row].mark = static_cast<std::uint8_t>(mark);
  setDirty();
}

int BrowserList::maxScroll() const { return std::max(0, count_ - columns_ * rows_); }

// The limit is the last item, not maxScroll, so a position set here may leave empty cells at the
// bottom. An empty list gives 0.
void BrowserList::setScroll(int first) {
  scroll_ = std::clamp(first, 0, std::max(0, count_ - 1));
  updateScrollBar();
  setDirty();
}

// Anything outside the rows becomes -1, meaning no selection; value mirrors it for listeners that
// read the control.
void BrowserList::setSelection(int item) {
  selection_ = item >= 0 && item < count_ ? item : -1;
  value = static_cast<float>(selection_);
  setDirty();
}

void BrowserList::showSelection() {
  if (columns_ != 1 || selection_ < 0) return;
  // Scrolls no further than needed: with 10 rows from item 0, selecting item 12 makes scroll_ 3,
  // which puts it on the last row.
  if (selection_ < scroll_)
    scroll_ = selection_;
  else if (selection_ >= scroll_ + rows_)
    scroll_ = selection_ - rows_ + 1;
  updateScrollBar();
  setDirty();
}

void BrowserList::updateScrollBar() {
  if (!scrollBar_) return;
  scrollBar_->setTotal(static_cast<float>(count_) / static_cast<float>(columns_));
  scrollBar_->setFirstLine(static_cast<float>(scroll_ / columns_));
}

CRect BrowserList::cellRect(int item) const {
  // Cells run left to right, then down. With two columns and scroll_ 4, item 7 is cell 3: second
  // column, second row. An item out of view gets an empty rectangle.
  int cell = item - scroll_;
  if (item < 0 || item >= count_ || cell < 0 || cell >= rows_ * columns_) return CRect();
  int x = size.left + (cell % columns_) * columnWidth_;
  int y = size.top + (cell / columns_) * rowHeight_;
  return CRect(x, y, x + columnWidth_, y + rowHeight_);
}

void BrowserList::draw(CDrawContext* context) {
  if (!context) return;
  int w = size.width(), h = size.height();
  // The background is rendered once and kept; each draw copies it into a fresh offscreen, adds the
  // rows there and puts the result on screen in one step.
  if (!ground_) {
    ground_ = std::make_unique<COffscreenContext>(getFrame(), w, h);
    if (background) background->draw(ground_.get(), CRect(0, 0, w, h), backOffset);
  }
  COffscreenContext off(getFrame(), w, h);
  ground_->copyFrom(&off, CRect(0, 0, w, h));
  off.setFont(font_, fontSize_);
  for (int cell = 0; cell < rows_ * columns_ && scroll_ + cell < count_; ++cell) {
    int item = scroll_ + cell;
    const Row& r = items_[item];
    // Coordinates here are relative to the offscreen, so unlike cellRect they leave out the list's
    // position.
    CRect box((cell % columns_) * columnWidth_, (cell / columns_) * rowHeight_, 0, 0);
    box.right = box.left + columnWidth_;
    box.bottom = box.top + rowHeight_;
    bool selected = item == selection_;
    if (selected) {
      off.setFillColor(highlight_);
      off.fillRect(box);
    }
    CRect text = box;
    text.left += inset_;
    if (markPicture_ && r.mark >= kSampleMark) {
      CRect mark(box.left, box.top + 2, box.left + kMarkSize, box.top + 2 + kMarkSize);
      // The mark picture is a vertical strip of square frames: kSampleMark takes the top one,
      // kSampleMark + 2 the one starting 2 * kMarkSize down.
      markPicture_->drawTransparent(&off, mark, CPoint(0, kMarkSize * (r.mark - kSampleMark)));
      text.left += kMarkSize + 1;
    }
    off.setFontColor(selected ? kSelectedText : kWhiteCColor);
    off.drawString(r.name.c_str(), text, false, kLeftText);
  }
  off.copyFrom(context, size);
  setDirty(false);
}

// One press can call the listener up to three times: for the selection, for the mark and for a
// double click. clickType_ is set before each call.
CMouseEventResult BrowserList::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  int x = where.x - size.left, y = where.y - size.top;
  // Division truncates toward zero, so a y just above the list also gives row 0; that is why y
  // itself is tested below.
  int row = y / rowHeight_;
  // Leftover pixels count for the last column: at width 101 with two columns of 50, x = 100 would
  // otherwise give column 2.
  int column = std::min(x / columnWidth_, columns_ - 1);
  // Below the last full row, or past the last item: nothing.
  if (row >= rows_ || y < 0 || x < 0) return kMouseEventHandled;
  int item = scroll_ + row * columns_ + column;
  if (item >= count_) return kMouseEventHandled;
  setSelection(item);
  showSelection();
  clickType_ = kClick;
  if (listener) listener->valueChanged(nullptr, this);
  markPress_ = false;
  if (markPicture_ && x - column * columnWidth_ < kMarkSize) {
    markPress_ = true;
    clickType_ = kMarkClick;
    if (listener) listener->valueChanged(nullptr, this);
  }
  if (isDoubleClick()) {
    // Paints the new selection before the listener acts on the double click.
    redraw();
    clickType_ = kDoubleClick;
    if (listener) listener->valueChanged(nullptr, this);
  }
  pressed_ = true;
  pressAt_ = where;
  pressItem_ = item;
  return kMouseEventCapture;
}

CMouseEventResult BrowserList::onMouseMoved(CPoint& where, int) {
  if (!pressed_ || !dragSource_) return kMouseEventHandled;
  if (!dragSource_->isDragging()) {
    // A move of 3 pixels on both axes is still a click; 4 on either starts the drag, counted from
    // the press point.
    if (std::abs(where.x - pressAt_.x) <= kDragThreshold &&
        std::abs(where.y - pressAt_.y) <= kDragThreshold)
      return kMouseEventHandled;
    dragSource_->begin(this, items_[pressItem_].mark, items_[pressItem_].index, pressAt_);
  }
  dragSource_->move(where);
  return kMouseEventHandled;
}

CMouseEventResult BrowserList::onMouseUp(CPoint& where, int buttons) {
  if (!pressed_) return kMouseEventHandled;
  if (dragSource_ && dragSource_->isDragging()) dragSource_->end(where, buttons);
  // While one of these buttons is still reported, the press stays open and the mark's release
  // waits.
  if (buttons & (kLButton | kMButton | kRButton)) return kMouseEventHandled;
  pressed_ = false;
  if (markPress_) {
    markPress_ = false;
    clickType_ = kMarkReleased;
    if (listener) listener->valueChanged(nullptr, this);
  }
  return kMouseEventHandled;
}

void BrowserList::onMouseCancel() {
  if (dragSource_) dragSource_->cancel();
  pressed_ = false;
  // A cancelled press still sends kMarkReleased, so whatever the listener began on kMarkClick gets
  // its end.
  if (markPress_) {
    markPress_ = false;
    clickType_ = kMarkReleased;
    if (listener) listener->valueChanged(nullptr, this);
  }
}

bool BrowserList::onWheel(CDrawContext*, const CPoint&, float distance) {
  if (!mouseEnabled || distance == 0.0f) return false;
  // Each wheel event moves one line, however large the distance; a positive distance moves toward
  // the top.
  int next = scroll_ + (distance < 0.0f ? columns_ : -columns_);
  next = std::clamp(next, 0, maxScroll());
  if (next != scroll_) {
    scroll_ = next;
    updateScrollBar();
    setDirty();
  }
  return true;
}

void BrowserList::valueChanged(CDrawContext*, CControl* control) {
  if (control != scrollBar_) return;
  // The bar's value is a line and is cut to a whole one: 3.7 with two columns makes item 6 the
  // first shown.
  scroll_ = static_cast<int>(control->getValue()) * columns_;
  redraw();
}

}  // namespace korval
