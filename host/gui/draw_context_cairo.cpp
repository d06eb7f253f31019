/*
 * Implements the drawing context on cairo. retarget() ties the context to a surface and sets up
 * scale, clip and font; without a usable surface cr_ stays null and the drawing calls do nothing.
 * Coordinates are layout pixels, which cairo multiplies by the scale. Each drawing call sets the
 * colour or picture it needs, paints, and passes the touched rectangle to damage(), from which
 * takeDamage() later reports.
 */
#include "host/gui/draw_context.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "host/gui/surface.h"

namespace korval {

namespace {

cairo_t* as(void* p) { return static_cast<cairo_t*>(p); }

// cairo takes channels from 0 to 1, so 255 becomes 1.0. The colour is set as fully opaque.
void source(cairo_t* cr, const CColor& c) {
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Fixed font options so that text looks the same whatever the desktop's
// settings, which keeps test pictures stable.
cairo_font_options_t* fontOptions() {
  // Made once on first use and shared by all contexts from then on, so callers must not destroy
  // it.
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    return o;
  }();
  return options;
}

}  // namespace

// Drops the old context along with its clip and unreported damage. A scale of 0 or less counts as
// 1.
void CDrawContext::retarget(Surface* surface, double scale) {
  scale_ = scale > 0.0 ? scale : 1.0;
  if (cr_) cairo_destroy(as(cr_));
  cr_ = nullptr;
  surface_ = surface;
  damage_ = CRect();
  clip_ = CRect();
  all_ = CRect();
  if (surface_ && surface_->ok()) {
    cairo_t* cr = cairo_create(surface_->image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fontOptions());
    // cairo draws every shape, text and picture at the scale; pictures are
    // filtered smoothly on the way. At 1 nothing changes pixel for pixel.
    if (scale_ != 1.0) cairo_scale(cr, scale_, scale_);
    cr_ = cr;
    // Layout size is the surface's size divided by the scale: 300 pixels at scale 1.5 are 200
    // layout pixels.
    all_ = CRect(0, 0, static_cast<int>(std::lround(surface_->width() / scale_)),
                 static_cast<int>(std::lround(surface_->height() / scale_)));
    clip_ = all_;
  }
  // A new cairo context starts with cairo's default font, so the remembered one has to be selected
  // again.
  setFont(font_, fontSize_, fontStyle_);
}

CDrawContext::~CDrawContext() {
  if (cr_) cairo_destroy(as(cr_));
}

void CDrawContext::setFont(CFont font, int size, int style) {
  if (font < 0 || font >= kNumStandardFonts) font = kSystemFont;
  font_ = font;
  fontSize_ = size > 0 ? size : standardFont(font).size;
  fontStyle_ = style;
  // The choice is stored even without a target, and retarget() applies it later.
  if (!cr_) return;
  cairo_select_font_face(as(cr_), standardFont(font).family,
                         (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(as(cr_), fontSize_);
}

void CDrawContext::fillRect(const CRect& rect) {
  if (!cr_ || rect.isEmpty()) return;
  cairo_t* cr = as(cr_);
  source(cr, fillColor_);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
  damage(rect);
}

void CDrawContext::drawRect(const CRect& rect) {
  if (!cr_ || rect.isEmpty()) return;
  cairo_t* cr = as(cr_);
  source(cr, frameColor_);
  // Pixel centres, so the one-pixel outline lands exactly on the edge pixels.
  double w = lineWidth_;
  cairo_set_line_width(cr, w);
  // Insetting by half the line width keeps thick outlines inside too: width 3 from left edge 10
  // puts the line's centre at 11.5, covering pixels 10 to 12.
  cairo_rectangle(cr, rect.left + w / 2, rect.top + w / 2, rect.width() - w, rect.height() - w);
  cairo_stroke(cr);
  damage(rect);
}

void CDrawContext::lineTo(const CPoint& p) {
  if (!cr_) return;
  cairo_t* cr = as(cr_);
  source(cr, frameColor_);
  cairo_set_line_width(cr, lineWidth_);
  // Square caps extend the line by half its width at both ends, so the end pixels are covered as
  // well.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_move_to(cr, pen_.x + 0.5, pen_.y + 0.5);
  cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
  cairo_stroke(cr);
  // Right and bottom edges are exclusive, hence the extra 1: a line of width 1 from 10,10 to 20,10
  // reports 9,9 to 22,12.
  CRect r(std::min(pen_.x, p.x) - lineWidth_, std::min(pen_.y, p.y) - lineWidth_,
          std::max(pen_.x, p.x) + lineWidth_ + 1, std::max(pen_.y, p.y) + lineWidth_ + 1);
  damage(r);
  // The pen moves to the end point, so successive calls draw a connected path.
  pen_ = p;
}

void CDrawContext::fillPolygon(const CPoint* points, int count) {
  if (!cr_ || !points || count < 3) return;
  cairo_t* cr = as(cr_);
  source(cr, fillColor_);
  CRect box(points[0].x, points[0].y, points[0].x + 1, points[0].y + 1);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) {
    cairo_line_to(cr, points[i].x, points[i].y);
    box = box.unite(CRect(points[i].x, points[i].y, points[i].x + 1, points[i].y + 1));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  damage(box);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque,
                              CHoriTxtAlign align) {
  if (!cr_ || !text || rect.isEmpty()) return;
  if (opaque) fillRect(rect);
  cairo_t* cr = as(cr_);
  // Saved so that the text's clip and smoothing do not carry over to later shapes, which are drawn
  // without antialiasing.
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text, &te);
  double x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.width() - te.x_advance) / 2.0;
  else if (align == kRightText)
    x = rect.right - te.x_advance;
  // y is the baseline. With top 0, height 20, ascent 11 and descent 3 it is 14, so the text spans
  // 3 to 17, with equal space above and below.
  double y = rect.top + (rect.height() + fe.ascent - fe.descent) / 2.0;
  // Whole-pixel positions keep glyphs from being smeared between pixels.
  x = std::floor(x + 0.5);
  y = std::floor(y + 0.5);
  source(cr, fontColor_);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text);
  if (fontStyle_ & kUnderlineFace) {
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x, y + 1.5);
    cairo_line_to(cr, x + te.x_advance, y + 1.5);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  damage(rect);
}

// Measures the advance, not the inked area, so trailing spaces count; the text edit relies on this
// to place its caret. Returns 0 when there is no target.
int CDrawContext::getStringWidth(const char* text) {
  if (!cr_ || !text) return 0;
  cairo_text_extents_t te;
  cairo_text_extents(as(cr_), text, &te);
  return static_cast<int>(std::lround(te.x_advance));
}

void CDrawContext::setClipRect(const CRect& rect) {
  if (!cr_) return;
  cairo_t* cr = as(cr_);
  // cairo_clip can only narrow the current clip, so the old one has to be removed first.
  cairo_reset_clip(cr);
  clip_ = rect.intersect(all_);
  cairo_rectangle(cr, clip_.left, clip_.top, clip_.width(), clip_.height());
  cairo_clip(cr);
}

void CDrawContext::resetClipRect() {
  if (!cr_) return;
  cairo_reset_clip(as(cr_));
  clip_ = all_;
}

void CDrawContext::paintSurface(Surface* picture, const CRect& dest, const CPoint& from, Paint mode,
                                std::uint8_t alpha) {
  if (!cr_ || !picture || !picture->ok() || dest.isEmpty()) return;
  cairo_t* cr = as(cr_);
  cairo_surface_flush(picture->image);
  cairo_save(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
  cairo_clip(cr);
  cairo_set_operator(cr, mode == Paint::kCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  // Places the picture's origin so that from falls on dest's corner: with dest.left 100 and from.x
  // 20 the picture starts at 80, and its column 20 lands on 100.
  cairo_set_source_surface(cr, picture->image, dest.left - from.x, dest.top - from.y);
  // Outside the picture nothing is painted, rather than transparent black.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
  if (scale_ != 1.0) {
    // Painting stays inside the picture (the clip below); padding only
    // keeps the smoothing at its edges from blending in transparent black.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  }
  // The part of dest the picture really covers. A picture 50 wide starting at 80 ends at 130, so a
  // dest from 100 to 160 is painted only from 100 to 130. Clipping to this stops the copy mode
  // from clearing the rest of dest, and stops padded edges from showing there when scaled.
  CRect inside = CRect(dest.left - from.x, dest.top - from.y, dest.left - from.x + picture->width(),
                       dest.top - from.y + picture->height())
                     .intersect(dest);
  if (!inside.isEmpty()) {
    cairo_rectangle(cr, inside.left, inside.top, inside.width(), inside.height());
    cairo_clip(cr);
    if (alpha == 255)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, alpha / 255.0);
    damage(inside);
  }
  // Brings back the operator, source and clip that were in force before the call.
  cairo_restore(cr);
}

COffscreenContext::~COffscreenContext() {
  // The base's cairo context refers to the surface: release it first.
  if (cr_) {
    cairo_destroy(static_cast<cairo_t*>(cr_));
    // Null tells the base destructor, which runs next, that there is nothing left to release.
    cr_ = nullptr;
  }
}

}  // namespace korval
