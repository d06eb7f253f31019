// Inside the kit's drawing code: the cairo image surface behind a frame's
// picture, an off-screen context or a bitmap. Only the kit's .cpp files
// include this header. Windows draws with GDI+ into a picture of its own.
#pragma once

#if defined(_WIN32)
#include "host/gui/surface_win.h"
#else

#include <cairo.h>

#include "host/gui/platform.h"

namespace korval {

struct Surface {
  cairo_surface_t* image = nullptr;  // CAIRO_FORMAT_ARGB32

  Surface() = default;
  Surface(int width, int height)
      : image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width > 0 ? width : 1,
                                         height > 0 ? height : 1)) {}
  explicit Surface(cairo_surface_t* adopted) : image(adopted) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() {
    if (image) cairo_surface_destroy(image);
  }
  bool ok() const { return image && cairo_surface_status(image) == CAIRO_STATUS_SUCCESS; }
  int width() const { return ok() ? cairo_image_surface_get_width(image) : 0; }
  int height() const { return ok() ? cairo_image_surface_get_height(image) : 0; }
  ImageView view() const {
    if (!ok()) return {};
    cairo_surface_flush(image);
    return {cairo_image_surface_get_data(image), width(), height(),
            cairo_image_surface_get_stride(image)};
  }
};

// Writes the picture as a PNG file.
inline bool writeSurfacePng(const Surface& surface, const char* path) {
  return surface.ok() && cairo_surface_write_to_png(surface.image, path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace korval

#endif
