// What a picture is whichever way its pixels are decoded and drawn: its
// size, its references and its transparent colour.
#include "host/gui/bitmap.h"
#include "host/gui/surface.h"

namespace korval {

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
  if (--references_ <= 0) delete this;
}

bool CBitmap::isLoaded() const { return image_ && image_->ok(); }

void CBitmap::setTransparentColor(const CColor& color) {
  if (!(color == transparent_)) masked_.reset();
  transparent_ = color;
}

}  // namespace korval
