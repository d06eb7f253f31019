// The Windows pictures: GDI+ started once, pictures over the kit's own
// pixels, PNG files read and written through GDI+'s codecs.
#include "host/gui/surface_win.h"

#include <shlwapi.h>

#include <mutex>

#include "host/gui/png_image.h"
#include "host/gui/png_stream.h"

namespace korval {

namespace {

// GDI+'s PNG codec.
const CLSID kPngEncoder = {
    0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// The PNG's pixels as GDI+ decodes them, 0xAARRGGBB not premultiplied.
bool decodeArgb(const unsigned char* data, std::size_t size, int& width, int& height,
                std::vector<std::uint32_t>& pixels) {
  if (!data || size < 8 || size > 0x7fffffff || !gdiplusReady()) return false;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream) return false;
  bool ok = false;
  {
    Gdiplus::Bitmap png(stream);
    if (png.GetLastStatus() == Gdiplus::Ok && png.GetWidth() > 0 && png.GetHeight() > 0 &&
        png.GetWidth() <= 16384 && png.GetHeight() <= 16384) {
      width = static_cast<int>(png.GetWidth());
      height = static_cast<int>(png.GetHeight());
      pixels.assign(static_cast<std::size_t>(width) * height, 0);
      Gdiplus::BitmapData locked{};
      locked.Width = static_cast<UINT>(width);
      locked.Height = static_cast<UINT>(height);
      locked.Stride = width * 4;
      locked.PixelFormat = PixelFormat32bppARGB;
      locked.Scan0 = pixels.data();
      Gdiplus::Rect all(0, 0, width, height);
      ok = png.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppARGB, &locked) == Gdiplus::Ok;
      if (ok) png.UnlockBits(&locked);
    }
  }
  stream->Release();
  return ok;
}

}  // namespace

bool gdiplusReady() {
  static bool ready = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // Never shut down: pictures may outlive any one editor, and GDI+ must
    // not be stopped from the module's unload.
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return ready;
}

Surface::Surface(int width, int height) : w(width > 0 ? width : 1), h(height > 0 ? height : 1) {
  if (!gdiplusReady()) return;
  pixels.assign(static_cast<std::size_t>(w) * h, 0);
  bitmap = std::make_unique<Gdiplus::Bitmap>(w, h, w * 4, PixelFormat32bppPARGB,
                                             reinterpret_cast<BYTE*>(pixels.data()));
  if (bitmap->GetLastStatus() != Gdiplus::Ok) bitmap.reset();
}

Surface::~Surface() { bitmap.reset(); }

bool writeSurfacePng(const Surface& surface, const char* path) {
  if (!surface.ok() || !path) return false;
  int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
  return surface.bitmap->Save(wide.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

Surface* pngSurfaceFromMemory(const unsigned char* data, std::size_t size) {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
  if (!decodeArgb(data, size, width, height, argb)) return nullptr;
  auto* s = new Surface(width, height);
  if (!s->ok()) {
    delete s;
    return nullptr;
  }
  // Premultiplied as cairo's PNG reader rounds it, then laid over black
  // as the cairo build lays every picture: the same bytes on both.
  auto mul = [](std::uint32_t c, std::uint32_t a) {
    std::uint32_t t = a * c + 0x80;
    return (t + (t >> 8)) >> 8;
  };
  for (std::size_t i = 0; i < argb.size(); ++i) {
    std::uint32_t p = argb[i];
    std::uint32_t a = p >> 24;
    s->pixels[i] = 0xFF000000u | (mul((p >> 16) & 255, a) << 16) | (mul((p >> 8) & 255, a) << 8) |
                   mul(p & 255, a);
  }
  return s;
}

bool loadPng(const unsigned char* data, std::size_t size, PngImage& out) {
  return decodeArgb(data, size, out.width, out.height, out.pixels);
}

bool loadPng(const std::string& path, PngImage& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return loadPng(bytes.data(), bytes.size(), out);
}

}  // namespace korval
