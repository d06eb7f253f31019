// Pictures on Windows: decoded by GDI+ into the kit's own pixels, so that
// drawing them is the same pixel arithmetic as everywhere else.
#include <cstring>

#include "host/gui/bitmap.h"
#include "host/gui/draw_context.h"
#include "host/gui/png_stream.h"
#include "host/gui/resources.h"
#include "host/gui/surface.h"

namespace korval {

CBitmap::CBitmap(int resourceId) : resourceId_(resourceId) {
  ResourceData res = findResource(resourceId);
  Surface* s = pngSurfaceFromMemory(res.data, res.size);
  if (!s) return;
  image_.reset(s);
  width_ = image_->width();
  height_ = image_->height();
}

void CBitmap::buildMask() {
  if (masked_ || !isLoaded()) return;
  masked_ = std::make_unique<Surface>(width_, height_);
  if (!masked_->ok()) return;
  const std::uint32_t key = (std::uint32_t{transparent_.red} << 16) |
                            (std::uint32_t{transparent_.green} << 8) | transparent_.blue;
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* s = image_->row(y);
    std::uint32_t* d = masked_->row(y);
    for (int x = 0; x < width_; ++x) d[x] = ((s[x] & 0xFFFFFFu) == key) ? 0u : s[x];
  }
}

}  // namespace korval
