// What a picture is whichever way its pixels are decoded: its size, its
// references, its transparent colour and how it is painted.
#include "host/gui/bitmap.h"
#include "host/gui/draw_context.h"
#include "host/gui/surface.h"

namespace korval {

// Negative sizes count as 0. If the surface cannot be made, the picture ends up unloaded with size
// 0 by 0.
CBitmap::CBitmap(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {
  image_ = std::make_unique<Surface>(width_, height_);
  if (!image_->ok()) {
    image_.reset();
    width_ = height_ = 0;
  }
}

CBitmap::~CBitmap() = default;

void CBitmap::forget() {
  // The last reference deletes the object, so a caller must not touch the picture after giving up
  // its own.
  if (--references_ <= 0) delete this;
}

bool CBitmap::isLoaded() const { return image_ && image_->ok(); }

void CBitmap::setTransparentColor(const CColor& color) {
  // The mask was built for the old colour; dropping it makes the next drawTransparent() build a
  // new one. Setting the same colour again keeps it.
  if (!(color == transparent_)) masked_.reset();
  transparent_ = color;
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  if (context && isLoaded())
    context->paintSurface(image_.get(), dest, offset, CDrawContext::Paint::kCopy);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  if (!context || !isLoaded()) return;
  // Costs a pixel pass only on the first call after loading or a colour change.
  buildMask();
  if (masked_ && masked_->ok())
    context->paintSurface(masked_.get(), dest, offset, CDrawContext::Paint::kOver);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset,
                             std::uint8_t alpha) {
  if (context && isLoaded())
    context->paintSurface(image_.get(), dest, offset, CDrawContext::Paint::kOver, alpha);
}

ImageView CBitmap::pixels() const { return isLoaded() ? image_->view() : ImageView{}; }

}  // namespace korval
