/*
 * Turns a PNG resource into a 32-bit cairo surface and derives from it, on demand, a copy in which
 * pixels of the transparent colour are cleared. When decoding fails image_ stays null, which
 * isLoaded() reports. The copy is kept in masked_, which drawTransparent() paints and
 * setTransparentColor() discards.
 */
#include "host/gui/bitmap.h"

#include <cairo.h>

#include <cstring>

#include "host/gui/draw_context.h"
#include "host/gui/png_stream.h"
#include "host/gui/resources.h"
#include "host/gui/surface.h"

namespace korval {

namespace {

// Decodes into a fresh ARGB32 surface whatever format the PNG has, so every
// picture's pixels can be read the same way.
cairo_surface_t* decodePng(const unsigned char* data, std::size_t size) {
  if (!data || size < 8) return nullptr;
  cairo_surface_t* png = pngSurfaceFromMemory(data, size);
  // Failure arrives as a surface in an error state, which still has to be destroyed.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(png);
  int h = cairo_image_surface_get_height(png);
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(argb);
  // Black goes under the picture, so pixels the PNG leaves transparent come out opaque black.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  return argb;
}

}  // namespace

CBitmap::CBitmap(int resourceId) : resourceId_(resourceId) {
  ResourceData res = findResource(resourceId);
  cairo_surface_t* s = decodePng(res.data, res.size);
  if (!s) return;
  image_ = std::make_unique<Surface>(s);
  width_ = image_->width();
  height_ = image_->height();
}

void CBitmap::buildMask() {
  // A copy that failed to allocate also stays in masked_, so it is not retried at each draw.
  if (masked_ || !isLoaded()) return;
  masked_ = std::make_unique<Surface>(width_, height_);
  if (!masked_->ok()) return;
  cairo_surface_flush(image_->image);
  cairo_surface_flush(masked_->image);
  const unsigned char* src = cairo_image_surface_get_data(image_->image);
  unsigned char* dst = cairo_image_surface_get_data(masked_->image);
  int ss = cairo_image_surface_get_stride(image_->image);
  int ds = cairo_image_surface_get_stride(masked_->image);
  const std::uint32_t key = (std::uint32_t{transparent_.red} << 16) |
                            (std::uint32_t{transparent_.green} << 8) | transparent_.blue;
  for (int y = 0; y < height_; ++y) {
    auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<long>(y) * ss);
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<long>(y) * ds);
    // Alpha is left out of the comparison: for red 255, green 0, blue 255 the key is 0xFF00FF, and
    // pixel 0xFFFF00FF becomes 0.
    for (int x = 0; x < width_; ++x) d[x] = ((s[x] & 0xFFFFFFu) == key) ? 0u : s[x];
  }
  cairo_surface_mark_dirty(masked_->image);
}

}  // namespace korval
