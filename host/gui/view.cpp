/*
 * Gives views their default behaviour and controls their value handling. Attaching a view stores
 * its parent and, when that parent is a CFrame, the frame through which redraws, the editor and
 * the drawing context are reached; without one those calls do nothing or answer null. Drawing
 * clears the dirty state, which for a control also records the value as drawn. Double-click
 * detection shares one record among all controls.
 */
#include "host/gui/view.h"

#include "host/gui/bitmap.h"
#include "host/gui/draw_context.h"
#include "host/gui/frame.h"
#include "host/gui/gui_editor.h"

namespace korval {

CView::CView(const CRect& rect) : size(rect), mouseableArea(rect) {}

CView::~CView() {
  if (background) background->forget();
}

// The count starts at 1 for the creator. The view may be gone on return, so the caller must not
// touch it without another reference.
void CView::forget() {
  if (--references_ <= 0) delete this;
}

void CView::draw(CDrawContext* context) {
  if (background && context) background->draw(context, size);
  setDirty(false);
}

CMouseEventResult CView::onMouseDown(CPoint&, int) { return kMouseEventNotHandled; }

CMouseEventResult CView::onMouseMoved(CPoint&, int) { return kMouseEventNotHandled; }

CMouseEventResult CView::onMouseUp(CPoint&, int) { return kMouseEventNotHandled; }

bool CView::onWheel(CDrawContext*, const CPoint&, float) { return false; }

int CView::onKeyDown(const KeyCode&) { return -1; }

int CView::notify(CView*, void*) { return 0; }

bool CView::attached(CView* p) {
  parent = p;
  frame = dynamic_cast<CFrame*>(p);
  return true;
}

bool CView::removed(CView*) {
  parent = nullptr;
  frame = nullptr;
  return true;
}

void CView::redraw() {
  if (frame) frame->drawView(this);
}

void CView::setViewSize(const CRect& rect) {
  size = rect;
  setDirty();
}

void CView::setBackground(CBitmap* bitmap) {
  // The new bitmap is remembered before the old one is forgotten, so setting the same bitmap again
  // cannot free it in between.
  if (bitmap) bitmap->remember();
  if (background) background->forget();
  background = bitmap;
  setDirty();
}

AEffGUIEditor* CView::getEditor() const { return frame ? frame->getEditor() : nullptr; }

CDrawContext* CView::frameContext() const { return frame ? frame->getDrawContext() : nullptr; }

CControl::CControl(const CRect& rect, CControlListener* l, std::int32_t t, CBitmap* bitmap)
    : CView(rect), listener(l), tag(t) {
  if (bitmap) setBackground(bitmap);
}

CControl::~CControl() = default;

void CControl::bounceValue() {
  if (value > vmax) value = vmax;
  if (value < vmin) value = vmin;
}

// A new control is dirty at once, because value starts at 0 and oldValue at 1.
bool CControl::isDirty() const { return dirty || value != oldValue; }

void CControl::setDirty(bool state) {
  dirty = state;
  if (!state) oldValue = value;
}

bool CControl::checkDefaultValue(CDrawContext* context, int buttons) {
  // Both bits must be set; further buttons or modifiers do not prevent the reset.
  if ((buttons & (kLButton | kControl)) != (kLButton | kControl)) return false;
  value = defaultValue;
  bounceValue();
  if (listener) listener->valueChanged(context, this);
  redraw();
  return true;
}

namespace {
struct LastClick {
  const CControl* control = nullptr;
  std::uint32_t ticks = 0;
};
LastClick lastClick;
}  // namespace

bool CControl::isDoubleClick() {
  std::uint32_t now = AEffGUIEditor::getTicks();
  int limit = 250;
  if (frame && frame->window()) limit = std::max(limit, frame->window()->doubleClickTime());
  // Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if (lastClick.control == this && now - lastClick.ticks <= static_cast<std::uint32_t>(limit)) {
    // Forgetting the control makes a third quick click start a new pair instead of counting as
    // another double click.
    lastClick.control = nullptr;
    return true;
  }
  lastClick.control = this;
  lastClick.ticks = now;
  return false;
}

void CControl::beginEdit() {
  if (AEffGUIEditor* e = getEditor()) e->beginEdit(tag);
}

void CControl::endEdit() {
  if (AEffGUIEditor* e = getEditor()) e->endEdit(tag);
}

void CControl::drawBackground(CDrawContext* context, bool transparent) {
  if (!background || !context) return;
  if (transparent)
    background->drawTransparent(context, size, backOffset);
  else
    background->draw(context, size, backOffset);
}

}  // namespace korval
