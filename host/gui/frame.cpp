/*
 * Keeps the editor's window picture in a back buffer, paints a stack of views into it and routes
 * the window's events to them. idle drains the events through handle, which turns mouse positions
 * into layout pixels; paintIdle then draws dirty views, and present copies the damaged box to the
 * window. fullDraw_ says that the whole picture is due for painting, which ensureDrawn does before
 * smaller paints. The order of views_ is the stacking order, last on top. modal_, focus_ and
 * capture_ are plain pointers that own nothing and must be cleared before the view they name goes
 * away.
 */
#include "host/gui/frame.h"

#include <algorithm>
#include <cmath>

#include "host/gui/bitmap.h"
#include "host/gui/gui_editor.h"
#include "host/gui/headless_window.h"
#include "host/gui/surface.h"

namespace korval {

CFrame::CFrame(const CRect& rect, void* systemWindow, AEffGUIEditor* editor, double scale)
    : CView(rect), editor_(editor), scale_(scale > 0.0 ? scale : 1.0) {
  frame = this;
  // An empty rectangle still gets a window and picture of one layout pixel each way, before
  // scaling.
  int w = toDevice(std::max(1, rect.width()));
  int h = toDevice(std::max(1, rect.height()));
  if (systemWindow)
    window_.reset(createSystemWindow(reinterpret_cast<std::uintptr_t>(systemWindow), w, h));
  else
    window_ = std::make_unique<HeadlessWindow>(w, h);
  makeBackBuffer(w, h);
}

// The order matters: views hear of the lost drag and focus while they still exist, then they are
// released. The context draws into the back buffer, so it goes before the buffer.
CFrame::~CFrame() {
  cancelMouse();
  if (focus_) {
    CView* f = focus_;
    focus_ = nullptr;
    f->looseFocus();
  }
  modal_ = nullptr;
  removeAll(true);
  context_.reset();
  backBuffer_.reset();
  window_.reset();
}

int CFrame::toDevice(int v) const {
  // The small subtraction absorbs floating-point noise: 100 * 1.1 comes out a hair above 110, and
  // a bare ceil would make it 111.
  return scale_ == 1.0 ? v : static_cast<int>(std::ceil(v * scale_ - 1e-9));
}

// The left and top round down, the right and bottom round up, so that no partly covered pixel is
// lost: at scale 1.5 a span from 3 to 5 becomes 4 to 8.
CRect CFrame::toDevice(const CRect& r) const {
  if (scale_ == 1.0) return r;
  return CRect(static_cast<int>(std::floor(r.left * scale_)),
               static_cast<int>(std::floor(r.top * scale_)), toDevice(r.right), toDevice(r.bottom));
}

// floor maps each window pixel to the layout pixel that contains it, also left of or above the
// window: at scale 1.5, 7 gives 4 and -1 gives -1, where a plain cast would give 0.
CPoint CFrame::toLayout(const CPoint& p) const {
  if (scale_ == 1.0) return p;
  return CPoint(static_cast<int>(std::floor(p.x / scale_)),
                static_cast<int>(std::floor(p.y / scale_)));
}

void CFrame::makeBackBuffer(int width, int height) {
  // The context object lives on: a control may hold it across a resize.
  auto fresh = std::make_unique<Surface>(width, height);
  // The context moves to the new surface while the old one is still alive; only the assignment to
  // backBuffer_ below frees the old one.
  if (context_)
    context_->retarget(fresh.get(), scale_);
  else
    context_ = std::make_unique<CDrawContext>(this, fresh.get(), scale_);
  backBuffer_ = std::move(fresh);
  fullDraw_ = true;
}

bool CFrame::isValid() const { return window_ && window_->isValid(); }

HeadlessWindow* CFrame::headless() const { return window_ ? window_->headless() : nullptr; }

// Null and a view already in the frame are refused, so views_ holds no duplicates. A new view goes
// on top of the others.
bool CFrame::addView(CView* view) {
  if (!view || isChild(view)) return false;
  views_.push_back(view);
  view->attached(this);
  view->setDirty(true);
  return true;
}

bool CFrame::removeView(CView* view, bool withForget) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return false;
  // The view leaves the list, and below the capture and focus, before its callbacks run, so a
  // callback that asks the frame no longer finds it there.
  views_.erase(it);
  if (capture_ == view) {
    capture_ = nullptr;
    view->onMouseCancel();
  }
  if (modal_ == view) modal_ = nullptr;
  if (focus_ == view) {
    focus_ = nullptr;
    view->looseFocus();
  }
  view->removed(this);
  // Whatever it covered shows again at the next idle.
  CRect area = view->getViewSize();
  // The area was copied beforehand because forget may destroy the view. With a full draw pending,
  // the repaint below is skipped, as that draw will cover it.
  if (withForget) view->forget();
  if (context_ && !fullDraw_) drawRect(context_.get(), area);
  return true;
}

void CFrame::removeAll(bool withForget) {
  // Each view is popped before its callbacks run and the list is tested anew on each turn, so a
  // callback that removes further views does not upset the loop. Unlike removeView, this drops the
  // focus without calling looseFocus.
  while (!views_.empty()) {
    CView* v = views_.back();
    views_.pop_back();
    if (capture_ == v) {
      capture_ = nullptr;
      v->onMouseCancel();
    }
    if (focus_ == v) focus_ = nullptr;
    v->removed(this);
    if (withForget) v->forget();
  }
  modal_ = nullptr;
  fullDraw_ = true;
}

bool CFrame::isChild(const CView* view) const {
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

CView* CFrame::getView(int index) const {
  return (index >= 0 && index < getNbViews()) ? views_[index] : nullptr;
}

CView* CFrame::getViewAt(const CPoint& where) const {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if ((*it)->getViewSize().pointInside(where)) return *it;
  return nullptr;
}

void CFrame::setBackground(CBitmap* bitmap) {
  CView::setBackground(bitmap);
  fullDraw_ = true;
}

void CFrame::draw(CDrawContext* context) { drawRect(context, size); }

void CFrame::drawRect(CDrawContext* context, const CRect& area) {
  if (!context) return;
  CRect all(0, 0, size.width(), size.height());
  CRect clip = area.intersect(all);
  if (clip.isEmpty()) return;
  context->setClipRect(clip);
  if (background) {
    // The offset into the bitmap equals the clip's corner, which keeps the background anchored to
    // the window's origin whichever part is repainted.
    background->draw(context, clip, CPoint(clip.left, clip.top));
  } else {
    context->setFillColor(kBlackCColor);
    context->fillRect(clip);
  }
  for (CView* v : views_) {
    if (v == modal_ || !v->getViewSize().rectOverlap(clip)) continue;
    v->draw(context);
    v->setDirty(false);
  }
  // The modal view was skipped in the loop and is drawn here, above the rest. It need not be in
  // views_ to be drawn.
  if (modal_ && modal_->getViewSize().rectOverlap(clip)) {
    modal_->draw(context);
    modal_->setDirty(false);
  }
  context->resetClipRect();
}

void CFrame::drawView(CView* view) {
  if (!view || !context_) return;
  // A pending full draw paints the view along with the others, so drawing it alone as well would
  // be wasted.
  if (fullDraw_) {
    ensureDrawn();
    return;
  }
  if (view == this) {
    redraw();
    return;
  }
  // A transparent view shows what lies under it, and a modal view must stay
  // on top: both need their rectangle painted from the bottom up.
  bool covered = modal_ && modal_ != view && modal_->getViewSize().rectOverlap(view->getViewSize());
  if (view->getTransparency() || covered) {
    drawRect(context_.get(), view->getViewSize());
  } else {
    context_->setClipRect(view->getViewSize());
    view->draw(context_.get());
    view->setDirty(false);
    context_->resetClipRect();
  }
}

void CFrame::redraw() {
  if (!context_) return;
  drawRect(context_.get(), CRect(0, 0, size.width(), size.height()));
  fullDraw_ = false;
}

void CFrame::ensureDrawn() {
  if (fullDraw_) {
    // Cleared before drawing: a view whose draw calls drawView would otherwise find the flag set,
    // come back here and recurse.
    fullDraw_ = false;
    drawRect(context_.get(), CRect(0, 0, size.width(), size.height()));
  }
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, int buttons) {
  if (modal_)
    return modal_->getMouseEnabled() ? modal_->onMouseDown(where, buttons) : kMouseEventHandled;
  if (capture_) {
    // A second button during a drag belongs to the drag. A press with no
    // other button held means the drag's release never reached us (the
    // pointer was taken away): that drag is over.
    int held = buttons & (kLButton | kMButton | kRButton);
    // Clearing the lowest set bit leaves something only when two or more buttons are held: 5 & 4
    // is 4, while 4 & 3 is 0. The mask above keeps other flags out of this test.
    if (held & (held - 1)) return capture_->onMouseDown(where, buttons);
    cancelMouse();
  }
  // A press outside the focused view takes its focus away before the press is routed, so the view
  // that lost it hears first.
  if (focus_ && !focus_->getViewSize().pointInside(where)) setFocusView(nullptr);
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* v = *it;
    if (v->getMouseEnabled() && v->getMouseableArea().pointInside(where)) {
      CMouseEventResult r = v->onMouseDown(where, buttons);
      // The view may have taken itself out of the frame while handling it.
      if (r == kMouseEventCapture && isChild(v) && (buttons & (kLButton | kMButton | kRButton)))
        capture_ = v;
      // The first view that is hit settles the press, whatever it returns; views beneath it are
      // not tried.
      return r;
    }
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, int buttons) {
  if (modal_) return modal_->onMouseMoved(where, buttons);
  if (capture_) return capture_->onMouseMoved(where, buttons);
  return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, int buttons) {
  if (modal_) return modal_->onMouseUp(where, buttons);
  if (!capture_) return kMouseEventNotHandled;
  CView* v = capture_;
  // The capture ends with the last button, before the view hears of it, so
  // a view that opens something modal from its release starts clean.
  if (!(buttons & (kLButton | kMButton | kRButton))) capture_ = nullptr;
  return v->onMouseUp(where, buttons);
}

void CFrame::releaseMouse(CView* view) {
  if (capture_ == view) capture_ = nullptr;
}

// The capture is cleared before the view is told, so a callback that calls this again does not
// cancel the same capture twice.
void CFrame::cancelMouse() {
  if (CView* v = capture_) {
    capture_ = nullptr;
    v->onMouseCancel();
  }
  if (modal_) modal_->onMouseCancel();
}

bool CFrame::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  if (modal_) return modal_->onWheel(context, where, distance);
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* v = *it;
    if (v->getMouseEnabled() && v->getMouseableArea().pointInside(where))
      return v->onWheel(context, where, distance);
  }
  return false;
}

int CFrame::onKeyDown(const KeyCode& key) {
  // The focused view gets keys even while a modal view is up; the modal view gets them only when
  // nothing has the focus. -1 means that there was no view to ask.
  if (focus_) return focus_->onKeyDown(key);
  if (modal_) return modal_->onKeyDown(key);
  return -1;
}

bool CFrame::setSize(int width, int height) {
  // The limits apply to layout pixels, before scaling; a refused size leaves the window and
  // picture untouched.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
  bool byHost = false;
  EditorHost* host = editor_ ? editor_->host() : nullptr;
  const int w = toDevice(width), h = toDevice(height);
  if (host) byHost = host->resizeWindow(w, h);
  if (window_) window_->resize(w, h, !byHost);
  size.right = size.left + width;
  size.bottom = size.top + height;
  mouseableArea = size;
  makeBackBuffer(w, h);
  return true;
}

void CFrame::setModalView(CView* view) {
  if (modal_ == view) return;
  CView* old = modal_;
  modal_ = view;
  // modal_ already names the new view here, so the old one is repainted in its ordinary place in
  // the stack, or vanishes if it is not in views_.
  if (old && context_ && !fullDraw_) drawRect(context_.get(), old->getViewSize());
  if (modal_) drawView(modal_);
}

void CFrame::setFocusView(CView* view) {
  if (focus_ == view) return;
  CView* old = focus_;
  focus_ = view;
  if (old) old->looseFocus();
  // focus_ is read again because looseFocus may itself have moved the focus.
  if (focus_) {
    focus_->takeFocus();
    if (window_) window_->takeKeyboardFocus();
  }
}

void CFrame::setCursor(int cursor) {
  if (window_) window_->setCursor(cursor);
}

MouseState CFrame::mouseState() {
  if (!window_ || !window_->isValid()) return {};
  MouseState m = window_->mouseState();
  m.where = toLayout(m.where);
  return m;
}

void CFrame::handle(const PlatformEvent& e) {
  using T = PlatformEvent::Type;
  switch (e.type) {
    case T::kExpose:
      ++exposes_;
      // The back buffer keeps the picture, so an expose is a plain copy unless a full draw is due.
      // Its area goes to the window unscaled, being in window pixels already.
      ensureDrawn();
      if (window_ && backBuffer_) window_->present(backBuffer_->view(), e.area);
      break;
    case T::kButtonDown: {
      ensureDrawn();
      CPoint where = toLayout(e.where);
      onMouseDown(where, e.buttons);
      break;
    }
    case T::kMotion: {
      CPoint where = toLayout(e.where);
      onMouseMoved(where, e.buttons);
      break;
    }
    case T::kButtonUp: {
      CPoint where = toLayout(e.where);
      onMouseUp(where, e.buttons);
      break;
    }
    case T::kWheel:
      onWheel(context_.get(), toLayout(e.where), e.distance);
      break;
    case T::kKeyDown:
      onKeyDown(e.key);
      break;
    default:
      break;
  }
}

void CFrame::idle() {
  if (!window_ || !context_) return;
  // A handler that runs the kit's idle (a wait inside a command) must not
  // take the next event inside the one it handles: only paint then.
  if (inEvent_) {
    paintIdle();
    return;
  }
  inEvent_ = true;
  PlatformEvent e;
  int budget = 256;  // a flood of events must not hold the host's thread
  while (budget-- > 0 && window_->nextEvent(e)) {
    handle(e);
    // Presenting after each event shows what a handler drew at once, not after the whole batch.
    // Events beyond the budget wait for the next idle.
    present();
  }
  inEvent_ = false;
  // A window that went away (its parent destroyed, the display lost) will
  // never deliver the release of a drag.
  if (!window_->isValid()) cancelMouse();
  paintIdle();
}

void CFrame::paintIdle() {
  if (!window_ || !context_) return;
  ensureDrawn();
  // The modal view goes last so that nothing paints over it.
  for (std::size_t i = 0; i < views_.size(); ++i) {
    // Views are reached by index, with the size read on each turn, because a draw that adds or
    // removes views would invalidate an iterator.
    CView* v = views_[i];
    if (v != modal_ && v->isDirty()) drawView(v);
  }
  if (modal_ && modal_->isDirty()) drawView(modal_);
  present();
}

void CFrame::present() {
  if (!context_ || !window_) return;
  // Taking the damage also empties it, so a second call with no drawing between copies nothing.
  // The box is in layout pixels and is widened to whole window pixels below.
  CRect d = context_->takeDamage();
  if (!d.isEmpty()) window_->present(backBuffer_->view(), toDevice(d));
}

ImageView CFrame::picture() const { return backBuffer_ ? backBuffer_->view() : ImageView{}; }

// The file gets the picture as it stands, in window pixels; a pending full draw is not carried out
// first.
bool CFrame::snapshot(const char* path) const {
  if (!backBuffer_ || !backBuffer_->ok() || !path) return false;
  return writeSurfacePng(*backBuffer_, path);
}

}  // namespace korval
