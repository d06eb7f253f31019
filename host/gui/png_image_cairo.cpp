/*
 * Turns a PNG, from a path or from memory, into unpremultiplied pixels by way of a cairo surface.
 * Both loadPng overloads pass their surface to fromSurface, which checks its status, so decoding
 * errors surface there. For memory input, cairo pulls bytes through readChunk while a Reader keeps
 * the position.
 */
#include "host/gui/png_image.h"

#include <cairo.h>

#include <cstring>

#include "host/gui/png_stream.h"

namespace korval {

namespace {

// Takes over the caller's reference to s and drops it on both return paths. An error surface
// leaves out untouched; another pixel format returns false with out already sized and zeroed.
bool fromSurface(cairo_surface_t* s, PngImage& out) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  cairo_format_t format = cairo_image_surface_get_format(s);
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  bool ok = format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
  for (int y = 0; ok && y < out.height; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<long>(y) * stride);
    for (int x = 0; x < out.width; ++x) {
      std::uint32_t p = row[x];
      if (format == CAIRO_FORMAT_RGB24) {
        p |= 0xFF000000u;
      } else {
        std::uint32_t a = p >> 24;
        // Alpha 0 would divide by zero and 255 needs no change. Otherwise a / 2 rounds to nearest:
        // alpha 128 with channel 64 gives (16320 + 64) / 128 = 128.
        if (a != 0 && a != 255) {
          auto un = [a](std::uint32_t c) { return (c * 255 + a / 2) / a; };
          p = (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
        }
      }
      out.pixels[static_cast<std::size_t>(y) * out.width + x] = p;
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

bool loadPng(const std::string& path, PngImage& out) {
  return fromSurface(cairo_image_surface_create_from_png(path.c_str()), out);
}

bool loadPng(const unsigned char* data, std::size_t size, PngImage& out) {
  return fromSurface(pngSurfaceFromMemory(data, size), out);
}

namespace {
struct Reader {
  const unsigned char* data;
  std::size_t size;
  std::size_t at;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // A short read is an error, so truncated data fails to decode.
  if (r->size - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

cairo_surface_t* pngSurfaceFromMemory(const unsigned char* data, std::size_t size) {
  Reader r{data, size, 0};
  return cairo_image_surface_create_from_png_stream(readChunk, &r);
}

}  // namespace korval
