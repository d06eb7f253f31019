// Inside the kit's drawing code on Windows: the picture behind a frame, an
// off-screen context or a bitmap. The pixels are the kit's own
// (0xAARRGGBB, premultiplied, rows of width * 4 bytes, as the cairo
// pictures are); a GDI+ bitmap over the same memory lets GDI+ draw into
// them in place. Only the kit's .cpp files include this header.
#pragma once

#include <windows.h>
// GDI+ needs the declarations of windows.h first.
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/gui/platform.h"

namespace korval {

// Starts GDI+ once for the process, at the first picture (never from the
// module's load, where GDI+ must not start). False when it cannot start.
bool gdiplusReady();

struct Surface {
  std::vector<std::uint32_t> pixels;
  std::unique_ptr<Gdiplus::Bitmap> bitmap;  // over `pixels`, PARGB
  int w = 0;
  int h = 0;

  Surface() = default;
  Surface(int width, int height);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();
  bool ok() const { return bitmap != nullptr; }
  int width() const { return ok() ? w : 0; }
  int height() const { return ok() ? h : 0; }
  int stride() const { return w * 4; }
  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * w; }
  const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * w; }
  ImageView view() const {
    if (!ok()) return {};
    return {reinterpret_cast<const std::uint8_t*>(pixels.data()), w, h, stride()};
  }
};

// Writes the picture as a PNG file.
bool writeSurfacePng(const Surface& surface, const char* path);

}  // namespace korval
