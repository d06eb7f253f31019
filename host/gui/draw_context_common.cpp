// What a draw context does whichever library draws: the frame it belongs
// to, the damage it collects, polygons as lines, and the offscreen
// context's picture and copies.
#include "host/gui/draw_context.h"
#include "host/gui/frame.h"
#include "host/gui/surface.h"

namespace korval {

CDrawContext::CDrawContext(CFrame* frame, Surface* surface, double scale) : frame_(frame) {
  retarget(surface, scale);
}

// Damage is kept as one box, so two marks far apart also cover the space between them. What lies
// outside the clip is dropped: with a clip ending at x 100, a rectangle from 90 to 120 adds 90 to
// 100.
void CDrawContext::damage(const CRect& r) { damage_ = damage_.unite(r.intersect(clip_)); }

CRect CDrawContext::takeDamage() {
  CRect d = damage_;
  damage_ = CRect();
  return d;
}

// The outline stays open: four points give three lines, and a closed shape needs its first point
// repeated at the end.
void CDrawContext::drawPolygon(const CPoint* points, int count) {
  if (!points || count < 2) return;
  moveTo(points[0]);
  for (int i = 1; i < count; ++i) lineTo(points[i]);
}

void CDrawContext::getMouseLocation(CPoint& where) {
  if (frame_) where = frame_->mouseState().where;
}

int CDrawContext::getMouseButtons() { return frame_ ? frame_->mouseState().buttons : 0; }

COffscreenContext::COffscreenContext(CFrame* frame, int width, int height, const CColor& background)
    : CDrawContext(frame, new Surface(width, height)), width_(width), height_(height) {
  own_.reset(getSurface());
  CColor keep = getFillColor();
  setFillColor(background);
  fillRect(CRect(0, 0, width, height));
  setFillColor(keep);
  // Filling the background counted as damage; dropping it lets the new context start with none.
  takeDamage();
}

// The copy runs from this context's picture to the target; from is the point in this picture that
// lands on the top left corner of dest.
void COffscreenContext::copyFrom(CDrawContext* target, const CRect& dest, const CPoint& from) {
  if (target) target->paintSurface(getSurface(), dest, from, Paint::kCopy);
}

ImageView COffscreenContext::pixels() const { return own_ ? own_->view() : ImageView{}; }

void COffscreenContext::copyTo(CDrawContext* source, const CRect& dest, const CPoint& from) {
  if (source) paintSurface(source->getSurface(), dest, from, Paint::kCopy);
}

}  // namespace korval
