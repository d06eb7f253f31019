// The draw context on Windows: GDI+ draws shapes and text straight into
// the kit's pixels; pictures are copied and blended by hand, with the same
// arithmetic as the cairo build, so that they come out the same bytes.
// GDI+ runs with half-pixel offsets: its coordinates then name pixel
// corners, as cairo's do, and every shape takes the cairo build's numbers.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/gui/draw_context.h"
#include "host/gui/surface.h"

namespace korval {

namespace {

// What a context holds between calls: its GDI+ drawing surface and font.
struct GdiContext {
  std::unique_ptr<Gdiplus::Graphics> graphics;
  std::unique_ptr<Gdiplus::FontFamily> family;
  std::unique_ptr<Gdiplus::Font> font;
  std::unique_ptr<Gdiplus::StringFormat> format;
  float ascent = 0;
  float descent = 0;
};

GdiContext* as(void* p) { return static_cast<GdiContext*>(p); }

// Lines and polygons are placed by pixel centres (integer coordinates in
// GDI+'s plain mode) for as long as one of these lives.
class CornerOffsets {
 public:
  explicit CornerOffsets(Gdiplus::Graphics& g) : g_(g) {
    g_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
  }
  ~CornerOffsets() { g_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf); }
  CornerOffsets(const CornerOffsets&) = delete;
  CornerOffsets& operator=(const CornerOffsets&) = delete;

 private:
  Gdiplus::Graphics& g_;
};

Gdiplus::Color color(const CColor& c) { return Gdiplus::Color(255, c.red, c.green, c.blue); }

// The kit's texts are UTF-8; bytes that are not read as Windows-1252.
std::wstring wide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  UINT page = CP_UTF8;
  if (n <= 0) {
    page = 1252;
    n = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
  }
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// x * a / 255, rounded as pixman rounds it.
inline std::uint32_t mul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = x * a + 0x80;
  return (t + (t >> 8)) >> 8;
}

inline std::uint32_t scale(std::uint32_t p, std::uint32_t a) {
  return (mul(p >> 24, a) << 24) | (mul((p >> 16) & 255, a) << 16) | (mul((p >> 8) & 255, a) << 8) |
         mul(p & 255, a);
}

inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  std::uint32_t keep = 255 - (src >> 24);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    std::uint32_t c = ((src >> shift) & 255) + mul((dst >> shift) & 255, keep);
    out |= std::min<std::uint32_t>(c, 255) << shift;
  }
  return out;
}

}  // namespace

// Pictures are drawn at the layout's own size here (the editor asks for no
// other on Windows), so the scale is kept only to be reported.
void CDrawContext::retarget(Surface* surface, double scale) {
  scale_ = scale > 0.0 ? scale : 1.0;
  delete as(cr_);
  cr_ = nullptr;
  surface_ = surface;
  damage_ = CRect();
  clip_ = CRect();
  if (surface_ && surface_->ok()) {
    auto* gc = new GdiContext;
    gc->graphics = std::make_unique<Gdiplus::Graphics>(surface_->bitmap.get());
    Gdiplus::Graphics& g = *gc->graphics;
    g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    gc->format.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
    gc->format->SetFormatFlags(Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                               Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    cr_ = gc;
    all_ = CRect(0, 0, surface_->width(), surface_->height());
    clip_ = all_;
  }
  setFont(font_, fontSize_, fontStyle_);
}

CDrawContext::~CDrawContext() { delete as(cr_); }

void CDrawContext::setFont(CFont font, int size, int style) {
  if (font < 0 || font >= kNumStandardFonts) font = kSystemFont;
  font_ = font;
  fontSize_ = size > 0 ? size : standardFont(font).size;
  fontStyle_ = style;
  if (!cr_) return;
  GdiContext* gc = as(cr_);
  auto family = std::make_unique<Gdiplus::FontFamily>(wide(standardFont(font).family).c_str());
  if (!family->IsAvailable()) {
    // A system without the font nor any sans-serif one (a bare Wine prefix)
    // draws no text rather than failing.
    const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
    family.reset(generic ? generic->Clone() : nullptr);
  }
  gc->font.reset();
  gc->ascent = fontSize_ * 0.9f;
  gc->descent = fontSize_ * 0.2f;
  if (!family || !family->IsAvailable()) {
    gc->family.reset();
    return;
  }
  int gdiStyle = Gdiplus::FontStyleRegular;
  if (style & kBoldFace) gdiStyle |= Gdiplus::FontStyleBold;
  if (style & kItalicFace) gdiStyle |= Gdiplus::FontStyleItalic;
  gc->font = std::make_unique<Gdiplus::Font>(family.get(), static_cast<Gdiplus::REAL>(fontSize_),
                                             gdiStyle, Gdiplus::UnitPixel);
  if (gc->font->GetLastStatus() != Gdiplus::Ok) gc->font.reset();
  const float em = family->GetEmHeight(gdiStyle);
  if (em > 0) {
    gc->ascent = fontSize_ * family->GetCellAscent(gdiStyle) / em;
    gc->descent = fontSize_ * family->GetCellDescent(gdiStyle) / em;
  }
  gc->family = std::move(family);
}

namespace {

// Sets every pixel of `area` (inside `clip`) to the opaque colour `c`.
// GDI+ rounds the edges of filled rectangles its own way; cairo fills
// exactly the pixels inside, and so does this.
void fillPixels(Surface* surface, Gdiplus::Graphics& g, const CRect& area, const CRect& clip,
                const CColor& c) {
  CRect r = area.intersect(clip);
  if (r.isEmpty()) return;
  g.Flush(Gdiplus::FlushIntentionSync);
  const std::uint32_t value =
      0xFF000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  for (int y = r.top; y < r.bottom; ++y) std::fill_n(surface->row(y) + r.left, r.width(), value);
}

}  // namespace

void CDrawContext::fillRect(const CRect& rect) {
  if (!cr_ || rect.isEmpty()) return;
  fillPixels(surface_, *as(cr_)->graphics, rect, clip_, fillColor_);
  damage(rect);
}

void CDrawContext::drawRect(const CRect& rect) {
  if (!cr_ || rect.isEmpty()) return;
  // A band of the line's width inside the edges, as cairo strokes it.
  Gdiplus::Graphics& g = *as(cr_)->graphics;
  const int w = std::min({lineWidth_, (rect.width() + 1) / 2, (rect.height() + 1) / 2});
  fillPixels(surface_, g, CRect(rect.left, rect.top, rect.right, rect.top + w), clip_, frameColor_);
  fillPixels(surface_, g, CRect(rect.left, rect.bottom - w, rect.right, rect.bottom), clip_,
             frameColor_);
  fillPixels(surface_, g, CRect(rect.left, rect.top, rect.left + w, rect.bottom), clip_,
             frameColor_);
  fillPixels(surface_, g, CRect(rect.right - w, rect.top, rect.right, rect.bottom), clip_,
             frameColor_);
  damage(rect);
}

void CDrawContext::lineTo(const CPoint& p) {
  if (!cr_) return;
  Gdiplus::Pen pen(color(frameColor_), static_cast<Gdiplus::REAL>(lineWidth_));
  pen.SetLineCap(Gdiplus::LineCapSquare, Gdiplus::LineCapSquare, Gdiplus::DashCapFlat);
  // Pixel centres: the cairo build's x + 0.5, less GDI+'s half pixel.
  CornerOffsets corners(*as(cr_)->graphics);
  as(cr_)->graphics->DrawLine(&pen, static_cast<Gdiplus::REAL>(pen_.x),
                              static_cast<Gdiplus::REAL>(pen_.y), static_cast<Gdiplus::REAL>(p.x),
                              static_cast<Gdiplus::REAL>(p.y));
  CRect r(std::min(pen_.x, p.x) - lineWidth_, std::min(pen_.y, p.y) - lineWidth_,
          std::max(pen_.x, p.x) + lineWidth_ + 1, std::max(pen_.y, p.y) + lineWidth_ + 1);
  damage(r);
  pen_ = p;
}

void CDrawContext::fillPolygon(const CPoint* points, int count) {
  if (!cr_ || !points || count < 3) return;
  std::vector<Gdiplus::PointF> corners;
  corners.reserve(static_cast<std::size_t>(count));
  CRect box(points[0].x, points[0].y, points[0].x + 1, points[0].y + 1);
  for (int i = 0; i < count; ++i) {
    // Pixel corners, where cairo has them: half a pixel before the centres.
    corners.emplace_back(points[i].x - 0.5f, points[i].y - 0.5f);
    box = box.unite(CRect(points[i].x, points[i].y, points[i].x + 1, points[i].y + 1));
  }
  Gdiplus::SolidBrush brush(color(fillColor_));
  CornerOffsets offsets(*as(cr_)->graphics);
  as(cr_)->graphics->FillPolygon(&brush, corners.data(), count);
  damage(box);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque,
                              CHoriTxtAlign align) {
  if (!cr_ || !text || rect.isEmpty()) return;
  if (opaque) fillRect(rect);
  GdiContext* gc = as(cr_);
  if (!gc->font) return;
  Gdiplus::Graphics& g = *gc->graphics;
  std::wstring w = wide(text);
  Gdiplus::RectF box;
  g.MeasureString(w.c_str(), static_cast<INT>(w.size()), gc->font.get(), Gdiplus::PointF(0, 0),
                  gc->format.get(), &box);
  const double advance = box.Width;
  double x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.width() - advance) / 2.0;
  else if (align == kRightText)
    x = rect.right - advance;
  double y = rect.top + (rect.height() + gc->ascent - gc->descent) / 2.0;
  x = std::floor(x + 0.5);
  y = std::floor(y + 0.5);
  Gdiplus::Region kept;
  g.GetClip(&kept);
  g.SetClip(Gdiplus::Rect(rect.left, rect.top, rect.width(), rect.height()),
            Gdiplus::CombineModeIntersect);
  Gdiplus::SolidBrush brush(color(fontColor_));
  // GDI+ places the top of the line at the point given: the baseline lies
  // one ascent below it.
  g.DrawString(
      w.c_str(), static_cast<INT>(w.size()), gc->font.get(),
      Gdiplus::PointF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y - gc->ascent)),
      gc->format.get(), &brush);
  if (fontStyle_ & kUnderlineFace) {
    Gdiplus::Pen pen(color(fontColor_), 1);
    g.DrawLine(&pen, static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y + 1.5),
               static_cast<Gdiplus::REAL>(x + advance), static_cast<Gdiplus::REAL>(y + 1.5));
  }
  g.SetClip(&kept);
  damage(rect);
}

int CDrawContext::getStringWidth(const char* text) {
  if (!cr_ || !text || !as(cr_)->font) return 0;
  GdiContext* gc = as(cr_);
  std::wstring w = wide(text);
  Gdiplus::RectF box;
  gc->graphics->MeasureString(w.c_str(), static_cast<INT>(w.size()), gc->font.get(),
                              Gdiplus::PointF(0, 0), gc->format.get(), &box);
  return static_cast<int>(std::lround(box.Width));
}

void CDrawContext::setClipRect(const CRect& rect) {
  if (!cr_) return;
  CRect all(0, 0, surface_->width(), surface_->height());
  clip_ = rect.intersect(all);
  as(cr_)->graphics->SetClip(Gdiplus::Rect(clip_.left, clip_.top, clip_.width(), clip_.height()));
}

void CDrawContext::resetClipRect() {
  if (!cr_) return;
  as(cr_)->graphics->ResetClip();
  clip_ = CRect(0, 0, surface_->width(), surface_->height());
}

void CDrawContext::paintSurface(Surface* picture, const CRect& dest, const CPoint& from, Paint mode,
                                std::uint8_t alpha) {
  if (!cr_ || !picture || !picture->ok() || dest.isEmpty()) return;
  // Outside the picture nothing is painted, rather than transparent black.
  const int dx = dest.left - from.x;
  const int dy = dest.top - from.y;
  CRect inside = CRect(dx, dy, dx + picture->width(), dy + picture->height()).intersect(dest);
  if (inside.isEmpty()) return;
  damage(inside);
  inside = inside.intersect(clip_);
  if (inside.isEmpty()) return;
  as(cr_)->graphics->Flush(Gdiplus::FlushIntentionSync);
  for (int y = inside.top; y < inside.bottom; ++y) {
    const std::uint32_t* src = picture->row(y - dy) + (inside.left - dx);
    std::uint32_t* dst = surface_->row(y) + inside.left;
    for (int x = 0; x < inside.width(); ++x) {
      std::uint32_t s = alpha == 255 ? src[x] : scale(src[x], alpha);
      if (mode == Paint::kCopy && alpha == 255)
        dst[x] = s;
      else if (mode == Paint::kCopy)
        dst[x] = s + scale(dst[x], 255 - alpha);
      else
        dst[x] = over(s, dst[x]);
    }
  }
}

COffscreenContext::~COffscreenContext() {
  // The base's GDI+ context draws into the picture: release it first.
  delete as(cr_);
  cr_ = nullptr;
}

}  // namespace korval
