// korval-art: draws the editor's 21 pictures (ids 128..148) and a contact
// sheet of them. Everything is drawn here from shapes and text; run it
// again and it writes the same bytes, so the committed pictures can be
// checked against it.
//
//   korval-art <resource folder> [contact sheet path]
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_layout.h"

namespace {

namespace layout = korval::layout;

// Paints each picture on a cairo surface of its own and writes it as a PNG named by its id.
// Control goes from main to drawAll, where each picture passes through paintOpaque, or through
// paintKeyed when its soft outline must be cut out against the magenta key colour. Pictures with
// several states hold them as frames of equal size in one surface. The background takes most of
// its places from the editor's layout table, and the loop display faces and the lamp repaint it
// beneath themselves, so a change to drawBackground alters those too. The surfaces stay alive
// until the optional contact sheet has been painted from them.
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// Takes channels from 0 to 255 and gives cairo's range of 0 to 1, so rgb(255, 0, 255) becomes {1,
// 0, 1}.
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The instrument's palette: graphite panels, warm beige captions, the loop
// display's cyan and an orange for the one action that works the library.
constexpr Rgb kPanelTop = rgb(52, 55, 62);
constexpr Rgb kPanelBottom = rgb(34, 36, 41);
constexpr Rgb kPlate = rgb(44, 47, 54);
constexpr Rgb kPlateEdge = rgb(70, 74, 83);
// Besides shadows and wells, this is the colour that the buttons' and the fader handle's soft
// edges are blended over, so that they match the dark wells in the background.
constexpr Rgb kGroove = rgb(20, 21, 25);
constexpr Rgb kCaption = rgb(214, 205, 184);
constexpr Rgb kCaptionDim = rgb(150, 146, 134);
constexpr Rgb kCyan = rgb(89, 236, 255);
constexpr Rgb kCyanDeep = rgb(34, 120, 140);
constexpr Rgb kLcd = rgb(214, 222, 200);
constexpr Rgb kLcdEdge = rgb(120, 128, 112);
constexpr Rgb kBeige = rgb(214, 200, 168);
constexpr Rgb kOrange = rgb(238, 126, 38);
// Shared by the list fields in the background and by the play marks and the up arrow, which are
// blended onto it. They fit together only while they use the same colour.
constexpr Rgb kListField = rgb(24, 26, 30);
// The key colour. It must stay equal to the 0xFF00FF that onMagenta writes, because whiteKey
// paints it directly.
constexpr Rgb kMagenta = rgb(255, 0, 255);

void set(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Linear blend: t = 0 gives a and t = 1 gives b. Mixing kPlate with kPlateEdge at 0.25 takes red
// from 44 to 44 + 26 * 0.25 = 50.5.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Corners can't take more than half the shorter side: a radius of 5 on a box 6 wide becomes 3,
  // which makes round ends.
  r = std::min(r, std::min(w, h) / 2);
  // Leaves only a path for the caller to fill or stroke. The new sub-path keeps cairo from drawing
  // a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  // Angles grow clockwise since y points down, so -pi/2 is the top. Cairo joins each arc to the
  // next with a straight line, and those lines are the sides.
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// An upward arrow: the tip, the head's base from headLeft to headRight at
// headY, and a stem from stemLeft to stemRight down to bottom.
void upArrowPath(cairo_t* cr, double tipX, double tipY, double headY, double headLeft,
                 double headRight, double stemLeft, double stemRight, double bottom) {
  // Runs clockwise from the tip and leaves the path current, so that a caller can both outline and
  // fill it.
  cairo_move_to(cr, tipX, tipY);
  cairo_line_to(cr, headRight, headY);
  cairo_line_to(cr, stemRight, headY);
  cairo_line_to(cr, stemRight, bottom);
  cairo_line_to(cr, stemLeft, bottom);
  cairo_line_to(cr, stemLeft, headY);
  cairo_line_to(cr, headLeft, headY);
  cairo_close_path(cr);
}

// A filled disc with a one-pixel ring around (or inside) it: bezels, wells.
void discWithRing(cairo_t* cr, double cx, double cy, double fillRadius, const Rgb& fill,
                  double ringRadius, const Rgb& ring) {
  cairo_arc(cr, cx, cy, fillRadius, 0, 2 * kPi);
  set(cr, fill);
  cairo_fill(cr);
  // The fill has cleared the path, so the ring starts afresh. Its one-pixel line is centred on
  // ringRadius: a radius of 13 covers 12.5 to 13.5.
  cairo_arc(cr, cx, cy, ringRadius, 0, 2 * kPi);
  set(cr, ring);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, const Rgb& c) {
  set(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

cairo_font_options_t* fontOptions() {
  // Built on the first call and kept until the program ends, so callers must not destroy it.
  static cairo_font_options_t* o = [] {
    cairo_font_options_t* f = cairo_font_options_create();
    cairo_font_options_set_antialias(f, CAIRO_ANTIALIAS_GRAY);
    // Without hinting, glyphs and their advances scale smoothly with the size, which the
    // quarter-step shrinking in text() relies on.
    cairo_font_options_set_hint_style(f, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(f, CAIRO_HINT_METRICS_OFF);
    return f;
  }();
  return o;
}

// Contexts are made here so that they all carry the same font options. The caller destroys the
// context, and the surface stays the caller's as well.
cairo_t* begin(cairo_surface_t* s) {
  cairo_t* cr = cairo_create(s);
  cairo_set_font_options(cr, fontOptions());
  return cr;
}

// Says which point of the text x stands for: its left end, its middle or its right end.
enum class Align { kLeft, kCentre, kRight };

struct Font {
  const char* family = "Liberation Sans Narrow";
  double size = 8;
  bool bold = true;
};

// Text with its baseline at y. Shrinks the font until the text fits
// `maxWidth` (0 = any width), so every caption stays inside its column.
double text(cairo_t* cr, const std::string& s, double x, double y, Font f, const Rgb& c,
            Align align = Align::kCentre, double maxWidth = 0, double letterSpacing = 0) {
  cairo_select_font_face(cr, f.family, CAIRO_FONT_SLANT_NORMAL,
                         f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  double size = f.size;
  double width = 0;
  // Measures, then shrinks by 0.25 and measures again. The loop ends at size 5 even if the text is
  // still too wide, so a caption starting at 6.5 is measured seven times at most.
  for (;;) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    std::size_t characters = 0;
    // Counts the bytes that aren't UTF-8 continuations, so the two-byte middle dot counts as one
    // character.
    for (char ch : s) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    // Spacing falls between characters and not after the last: the six letters of KORVAL at 1.5
    // gain 7.5.
    width = te.x_advance + letterSpacing * (characters > 0 ? characters - 1 : 0);
    if (maxWidth <= 0 || width <= maxWidth || size <= 5) break;
    size -= 0.25;
  }
  double start = x;
  // Uses the width left after shrinking, so a shrunken text is still centred on x.
  if (align == Align::kCentre) start = x - width / 2;
  if (align == Align::kRight) start = x - width;
  set(cr, c);
  if (letterSpacing == 0) {
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, s.c_str());
  } else {
    // Cairo's simple text call knows no letter spacing, so each character is placed by hand at the
    // advance of the one before plus the spacing.
    double pen = start;
    // One UTF-8 character at a time (a lead byte and its continuations).
    for (std::size_t i = 0; i < s.size();) {
      // A character must stay whole. Half of one is invalid UTF-8, which puts the cairo context
      // into an error state and stops all later drawing on it.
      std::size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      std::string one = s.substr(i, n);
      i += n;
      cairo_move_to(cr, pen, y);
      cairo_show_text(cr, one.c_str());
      cairo_text_extents_t te;
      cairo_text_extents(cr, one.c_str(), &te);
      pen += te.x_advance + letterSpacing;
    }
  }
  return width;
}

// An engraved caption: a dark line under light text, as if cut into metal.
void caption(cairo_t* cr, const std::string& s, double cx, double y, double maxWidth,
             double size = 7.5, const Rgb& c = kCaption, double spacing = 0.4) {
  Font f{"Liberation Sans Narrow", size, true};
  // The dark copy goes first and one pixel lower, so the light one covers most of it. Both calls
  // need the same font, width limit and spacing, or they would shrink differently and drift apart.
  text(cr, s, cx, y + 1, f, kGroove, Align::kCentre, maxWidth, spacing);
  text(cr, s, cx, y, f, c, Align::kCentre, maxWidth, spacing);
}

// Fader columns stand 29 pixels apart: their captions go without spacing.
void faderCaption(cairo_t* cr, const std::string& s, double cx, double maxWidth) {
  // The fixed baseline of 179 lies near the foot of the envelope and filter plates, which span
  // rows 62 to 188.
  caption(cr, s, cx, 179, maxWidth, 7.5, kCaption, 0);
}

// Pictures drawn with soft edges on a transparent surface become opaque
// pictures on magenta: a pixel at least half covered keeps its colour
// (blended over `under`), the rest turns magenta, so no pink fringe shows
// when the kit leaves magenta out.
cairo_surface_t* onMagenta(cairo_surface_t* argb, const Rgb& under) {
  int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
  // Pending drawing must reach the pixels before they are read directly.
  cairo_surface_flush(argb);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(out);
  const unsigned char* src = cairo_image_surface_get_data(argb);
  unsigned char* dst = cairo_image_surface_get_data(out);
  // Strides are in bytes and may exceed four times the width, so rows are found with byte pointers
  // and cast afterwards.
  int ss = cairo_image_surface_get_stride(argb), ds = cairo_image_surface_get_stride(out);
  // ARGB32 colours are already multiplied by their alpha, so only the underlying colour is
  // weighted here. White at alpha 128 over a base of 20/255 gives 128 + 20 * 127 / 255 = 137.96,
  // stored as 138.
  auto channel = [](std::uint32_t premultiplied, std::uint32_t a, double base) {
    double v = premultiplied + base * 255.0 * (255 - a) / 255.0;
    return static_cast<std::uint32_t>(std::min(255.0, std::floor(v + 0.5)));
  };
  for (int y = 0; y < h; ++y) {
    auto* s = reinterpret_cast<const std::uint32_t*>(src + y * ss);
    auto* d = reinterpret_cast<std::uint32_t*>(dst + y * ds);
    for (int x = 0; x < w; ++x) {
      // Pixels are native-endian 32-bit words, so shifting finds alpha and colour on any byte
      // order.
      std::uint32_t p = s[x], a = p >> 24;
      // The cut is sharp: alpha 127 turns into the key colour and alpha 128 is kept as an opaque
      // pixel.
      if (a < 128) {
        d[x] = 0xFF00FF;
        continue;
      }
      std::uint32_t r = channel((p >> 16) & 255, a, under.r);
      std::uint32_t g = channel((p >> 8) & 255, a, under.g);
      std::uint32_t b = channel(p & 255, a, under.b);
      // A colour that happens to equal the key would vanish: nudge it.
      if (r == 255 && g == 0 && b == 255) g = 1;
      d[x] = (r << 16) | (g << 8) | b;
    }
  }
  // The pixels were written behind cairo's back, so it must be told before it uses the surface
  // again.
  cairo_surface_mark_dirty(out);
  // The caller owns the new surface and still owns the one passed in.
  return out;
}

// ---------------------------------------------------------------- panel

void lcdField(cairo_t* cr, double x, double y, double w, double h) {
  // The dark rim reaches 1.5 pixels past the box, so the field itself fills exactly the control's
  // place.
  roundedRect(cr, x - 1.5, y - 1.5, w + 3, h + 3, 2.5);
  set(cr, kGroove);
  cairo_fill(cr);
  // Gradient coordinates are absolute, not relative to the shape, so each field needs a pattern of
  // its own.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, kLcd.r * 0.92, kLcd.g * 0.92, kLcd.b * 0.92);
  cairo_pattern_add_color_stop_rgb(p, 0.35, kLcd.r, kLcd.g, kLcd.b);
  cairo_pattern_add_color_stop_rgb(p, 1, kLcd.r * 0.97, kLcd.g * 0.97, kLcd.b * 0.95);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The context holds its own reference to the pattern from cairo_set_source on, so this only
  // gives up ours.
  cairo_pattern_destroy(p);
  set(cr, kLcdEdge);
  cairo_set_line_width(cr, 1);
  // Moved in by half a pixel so that the one-pixel line covers whole pixels instead of smearing
  // over two.
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

void plate(cairo_t* cr, double x, double y, double w, double h, const char* title = nullptr) {
  // A shadow slightly below and to the right, painted first so that the plate covers all but its
  // edge.
  roundedRect(cr, x + 0.5, y + 1.5, w, h, 5);
  set(cr, kGroove, 0.8);
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h, 5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  Rgb top = mix(kPlate, kPlateEdge, 0.25);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, kPlate.r * 0.9, kPlate.g * 0.9, kPlate.b * 0.9);
  cairo_set_source(cr, p);
  // Keeps the outline so that the edge can be stroked without building the path again.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  set(cr, kPlateEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (title) {
    Font f{"Liberation Sans", 7, true};
    text(cr, title, x + 8, y + 10, f, kCaptionDim, Align::kLeft, 0, 1.2);
  }
}

void faderSlot(cairo_t* cr, int left, int top, int bottom) {
  double cx = left + 12;
  // Scale ticks either side of the slot, one every tenth of the travel.
  int travelTop = top + 5, travelBottom = bottom - 5;
  // Eleven ticks bound ten equal steps. With a top of 70 and a bottom of 170 the travel runs from
  // 75 to 165, a tick every 9 pixels.
  for (int i = 0; i <= 10; ++i) {
    double y = travelTop + (travelBottom - travelTop) * i / 10.0;
    // The ticks at both ends and in the middle (0, 5 and 10) are the long ones.
    double len = (i % 5 == 0) ? 4 : 2;
    set(cr, kCaptionDim, i % 5 == 0 ? 0.9 : 0.55);
    // Left ticks end at cx - 7 whatever their length and right ones start at cx + 8, so long ticks
    // grow outwards. Rounding y down keeps each tick on a single pixel row.
    cairo_rectangle(cr, cx - 9 - len + 2, std::floor(y), len, 1);
    cairo_rectangle(cr, cx + 8, std::floor(y), len, 1);
    cairo_fill(cr);
  }
  roundedRect(cr, cx - 2.5, top + 2, 5, bottom - top - 4, 2.5);
  set(cr, kGroove);
  cairo_fill(cr);
  cairo_rectangle(cr, cx - 0.5, top + 4, 1, bottom - top - 8);
  set(cr, rgb(70, 72, 80));
  cairo_fill(cr);
}

void buttonWell(cairo_t* cr, double x, double y, double w, double h) {
  // Reaches 1.5 pixels past the box, so a dark rim shows round a button drawn exactly over it.
  roundedRect(cr, x - 1.5, y - 1.5, w + 3, h + 3, 4);
  set(cr, kGroove, 0.85);
  cairo_fill(cr);
}

// The layout table's places, as the background draws under them.
double midX(std::string_view name) {
  const layout::Box b = layout::place(name).box;
  // Dividing by 2.0 keeps the half of an odd sum: edges 10 and 33 give 21.5.
  return (b.left + b.right) / 2.0;
}
double midY(std::string_view name) {
  const layout::Box b = layout::place(name).box;
  return (b.top + b.bottom) / 2.0;
}
void wellUnder(cairo_t* cr, std::string_view name) {
  // The lookup goes by the control's name, so renaming one in the layout table means changing the
  // name in drawBackground too.
  const layout::Box b = layout::place(name).box;
  buttonWell(cr, b.left, b.top, b.width(), b.height());
}
void fieldUnder(cairo_t* cr, std::string_view name) {
  const layout::Box b = layout::place(name).box;
  lcdField(cr, b.left, b.top, b.width(), b.height());
}
void slotUnder(cairo_t* cr, std::string_view name) {
  const layout::Box b = layout::place(name).box;
  faderSlot(cr, b.left, b.top, b.bottom);
}

// The window background: the collapsed window in the top 394 rows, the
// library panel below.
// Every well, field and slot sits under the control of the same name in
// the editor's layout table, and every caption over a control is centred
// on it (a few optically, a pixel aside).
void drawBackground(cairo_t* cr) {
  // Painting runs from back to front: panel, brushing, plates, then the wells and captions on
  // them. Moving a plate after its controls would hide them.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 394);
  cairo_pattern_add_color_stop_rgb(p, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
  cairo_pattern_add_color_stop_rgb(p, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
  cairo_rectangle(cr, 0, 0, 535, 394);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Fine horizontal brushing, deterministic: a fixed pattern of faint lines.
  for (int y = 0; y < 394; y += 3) {
    // The remainder scatters the strength over five levels from 0.025 to 0.045 without a random
    // source. Row 3 gives 23757 % 5 = 2 and so 0.035.
    double a = 0.025 + 0.02 * ((y * 7919) % 5) / 4.0;
    set(cr, rgb(255, 255, 255), a);
    cairo_rectangle(cr, 0, y, 535, 1);
    cairo_fill(cr);
  }
  // Edge highlight and screws.
  set(cr, rgb(96, 100, 110));
  cairo_rectangle(cr, 0, 0, 535, 1);
  cairo_fill(cr);
  for (auto [sx, sy] : {std::pair{8, 8}, {527, 8}, {8, 352}, {527, 352}}) {
    cairo_arc(cr, sx, sy, 3.5, 0, 2 * kPi);
    set(cr, kGroove);
    cairo_fill(cr);
    cairo_arc(cr, sx, sy, 2.5, 0, 2 * kPi);
    set(cr, rgb(120, 122, 128));
    cairo_fill(cr);
    set(cr, kGroove);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, sx - 2, sy + 1.5);
    cairo_line_to(cr, sx + 2, sy - 1.5);
    cairo_stroke(cr);
  }

  // Logo: the lamp's bezel, the wordmark beside it.
  discWithRing(cr, midX("activity lamp"), midY("activity lamp"), 14, kGroove, 13, rgb(88, 92, 100));
  Font logo{"Liberation Sans", 26, true};
  // A dark copy one pixel right and down, drawn first, makes the wordmark look raised.
  text(cr, "KORVAL", 53, 44, logo, kGroove, Align::kLeft, 118, 1.5);
  text(cr, "KORVAL", 52, 43, logo, kCaption, Align::kLeft, 118, 1.5);
  cairo_rectangle(cr, 53, 47, 118, 1);
  set(cr, kCyan, 0.8);
  cairo_fill(cr);
  Font tag{"Liberation Sans", 7, false};
  text(cr, "LOOP & PHRASE PLAYER", 53, 56, tag, kCaptionDim, Align::kLeft, 118, 1.1);

  // Top right: the model strip over the loop display.
  Font strip{"Liberation Sans", 8, true};
  // Aligned on its right end, so it stays flush at 517 and grows or shrinks to the left.
  text(cr, "48 PADS  \xC2\xB7  8 OUTS  \xC2\xB7  TIME & PITCH", 517, 27, strip, kCaptionDim,
       Align::kRight, 165, 0.6);

  // Envelope and filter plates.
  plate(cr, 12, 62, 100, 126, "ENVELOPE");
  plate(cr, 118, 62, 118, 126, nullptr);
  faderCaption(cr, "ATTACK", midX("attack"), 27);
  faderCaption(cr, "RELEASE", midX("release"), 27);
  faderCaption(cr, "VOLUME", midX("volume"), 27);
  // The filter's two sliders get their slots here as well, on the plate drawn just above.
  for (const char* name : {"attack", "release", "volume", "cutoff", "resonance"})
    slotUnder(cr, name);
  faderCaption(cr, "CUTOFF", midX("cutoff") - 1, 24);
  faderCaption(cr, "RESONANCE", midX("resonance") + 1, 36);
  caption(cr, "TYPE", midX("filter type"), 81, 34, 6.5, kCaptionDim);
  caption(cr, "SLOPE", midX("filter slope"), 117, 34, 6.5, kCaptionDim);
  fieldUnder(cr, "filter type");
  fieldUnder(cr, "filter slope");
  caption(cr, "FILTER", midX("filter on/off"), 151, 34);
  wellUnder(cr, "filter on/off");

  // Time and pitch row.
  plate(cr, 12, 196, 224, 44, nullptr);
  caption(cr, "TEMPO", midX("tempo"), 214, 40);
  caption(cr, "SEMITONES", midX("semitones"), 214, 40);
  caption(cr, "FINE", midX("fine"), 214, 30);
  caption(cr, "FORMANTS", midX("formants"), 212, 40);
  caption(cr, "PROCESS", midX("process"), 212, 34);
  for (const char* name : {"tempo", "semitones", "fine"}) fieldUnder(cr, name);
  wellUnder(cr, "formants");
  wellUnder(cr, "process");

  // Playback row.
  plate(cr, 12, 248, 224, 52, "PLAYBACK");
  caption(cr, "LOOP", midX("loop"), 268, 40);
  caption(cr, "ONE SHOT", midX("one shot"), 268, 40);
  caption(cr, "REVERSE", midX("reverse"), 268, 40);
  caption(cr, "LOCK", midX("lock"), 268, 40);
  caption(cr, "SNAP", midX("snap"), 270, 34);
  for (const char* name : {"loop", "one shot", "reverse", "lock"}) wellUnder(cr, name);
  fieldUnder(cr, "snap");
  // A bracket joins the two loop modes, which act as one choice.
  const double loop = midX("loop"), oneShot = midX("one shot");
  // Taken from the loop button alone, so the bracket meets both wells evenly only while the two
  // share a bottom edge.
  const double below = layout::place("loop").box.bottom + 4;
  set(cr, kCaptionDim, 0.8);
  cairo_rectangle(cr, loop, below, oneShot - loop, 1);
  cairo_rectangle(cr, loop, below - 2, 1, 2);
  cairo_rectangle(cr, oneShot, below - 2, 1, 2);
  cairo_fill(cr);

  // Info line.
  caption(cr, "LIBRARY", layout::place("info line").box.left + 13, 321, 40, 6.5, kCaptionDim);
  fieldUnder(cr, "info line");

  // Loop display well and its about badge.
  discWithRing(cr, midX("loop display"), midY("loop display"),
               layout::place("loop display").box.width() / 2 + 1, kGroove, 143.5, rgb(80, 84, 94));
  // The badge stands at fixed coordinates, so changing the layout table doesn't move it.
  discWithRing(cr, 494.5, 338, 9, kGroove, 8, kCaptionDim);
  Font badge{"Liberation Serif", 12, true};
  text(cr, "i", 494.5, 342.5, badge, kCaption);

  // ---- the library panel (the expanded window) ----
  p = cairo_pattern_create_linear(0, 394, 0, 579);
  cairo_pattern_add_color_stop_rgb(p, 0, 30 / 255.0, 32 / 255.0, 37 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 22 / 255.0, 23 / 255.0, 27 / 255.0);
  cairo_rectangle(cr, 0, 362, 535, 217);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  set(cr, kGroove);
  cairo_rectangle(cr, 0, 362, 535, 1);
  cairo_fill(cr);
  // Program buttons and output.
  caption(cr, "NEW", midX("new"), 375, 25);
  caption(cr, "LOAD", midX("load"), 375, 25);
  caption(cr, "SAVE", midX("save"), 375, 25);
  caption(cr, "RADAR", midX("radar"), 375, 25);
  caption(cr, "OUTPUT", midX("output"), 375, 28);
  for (const char* name : {"new", "load", "save", "radar"}) wellUnder(cr, name);
  fieldUnder(cr, "output");
  Font small{"Liberation Sans", 7, true};
  text(cr, "PROGRAM", 13, 388, small, kCaptionDim, Align::kLeft, 40, 0.5);
  // Keyboard well, three pixels round the keys.
  const layout::Box keys = layout::place("keyboard").box;
  roundedRect(cr, keys.left - 3, keys.top - 3, keys.width() + 6, keys.height() + 6, 3);
  set(cr, kGroove);
  cairo_fill(cr);
  text(cr, "KIT PADS", 486, 388, small, kCaptionDim, Align::kLeft, 44, 0.5);
  text(cr, "60-83", 486, 398, Font{"Liberation Sans", 6.5, false}, kCaptionDim, Align::kLeft, 44);
  // Lists.
  caption(cr, "CATEGORIES", midX("content list") - 1, 421, 60);
  caption(cr, "SAMPLES", midX("samples list"), 421, 80);
  auto listField = [&](double x, double y, double w, double h, int rowHeight, int columns) {
    roundedRect(cr, x - 2, y - 2, w + 4, h + 4, 3);
    set(cr, rgb(64, 66, 74));
    cairo_fill(cr);
    fillRect(cr, x, y, w, h, kListField);
    // Starts one row down, so no line falls on the field's top edge.
    for (int r = rowHeight; r < h; r += rowHeight) {
      set(cr, rgb(255, 255, 255), 0.035);
      cairo_rectangle(cr, x, y + r, w, 1);
      cairo_fill(cr);
    }
    for (int c = 1; c < columns; ++c) {
      set(cr, rgb(255, 255, 255), 0.07);
      // Column lines divide the width evenly: a field 300 wide with three columns gets them at 100
      // and 200.
      cairo_rectangle(cr, x + c * (w / columns), y + 2, 1, h - 4);
      cairo_fill(cr);
    }
  };
  auto listUnder = [&](const char* name, int rowHeight, int columns) {
    const layout::Box b = layout::place(name).box;
    listField(b.left, b.top, b.width(), b.height(), rowHeight, columns);
  };
  // Row height and column count are given here and not taken from the layout table, so they have
  // to be kept in step with the lists by hand.
  listUnder("content list", 18, 1);
  const layout::Box bar = layout::place("content scroll bar").box;
  fillRect(cr, bar.left, bar.top, bar.width(), bar.height(), rgb(40, 42, 46));
  listUnder("samples list", 13, 3);
  // Foot of the library panel, above the bar.
  text(cr, "DRAG A SAMPLE ONTO A KEY  \xC2\xB7  DOUBLE-CLICK TO FILL THE NEXT FREE PAD", 267.5, 544,
       Font{"Liberation Sans", 6.5, false}, kCaptionDim, Align::kCentre, 420, 0.4);
}

// ---------------------------------------------------------------- pictures

using Painter = std::function<void(cairo_t*)>;

cairo_surface_t* paintOpaque(int w, int h, const Painter& paint) {
  // RGB24 has no alpha and a new surface starts black, so whatever the painter leaves out stays
  // black. The caller owns the result.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = begin(s);
  paint(cr);
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paintKeyed(int w, int h, const Rgb& under, const Painter& paint) {
  // The surface starts fully transparent, so whatever the painter leaves untouched ends up
  // magenta. The colour in `under` is the one expected behind the picture.
  cairo_surface_t* a = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = begin(a);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_t* out = onMagenta(a, under);
  // The transparent surface is only a working copy; the keyed one goes to the caller.
  cairo_surface_destroy(a);
  return out;
}

// The background's part at (x, y), as the underlay of a picture that the
// editor draws plainly at that place.
void underlay(cairo_t* cr, int x, int y) {
  cairo_save(cr);
  // Shifts the whole background so that its pixel (x, y) lands on the origin. All of it is
  // painted, and only the surface's edge or a clip set by the caller cuts off the rest.
  cairo_translate(cr, -x, -y);
  drawBackground(cr);
  cairo_restore(cr);
}

// Start/end marker: a tag pointing at the display's centre, turned by
// `angle` (clockwise from 12 o'clock), its letter upright.
void marker(cairo_t* cr, double cx, double cy, double angle, const Rgb& colour, char letter) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Turning about the tag's own centre keeps the round body in place while the pointer swings
  // round it.
  cairo_rotate(cr, angle);
  // Pointer towards the centre (down in the unturned tag) and the round
  // body, outlined together first, then filled, so neither outline cuts
  // into the other.
  auto pointer = [cr] {
    cairo_new_path(cr);
    cairo_move_to(cr, -6, 5);
    cairo_line_to(cr, 0, 19);
    cairo_line_to(cr, 6, 5);
    cairo_close_path(cr);
  };
  auto body = [cr] {
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 10.5, 0, 2 * kPi);
  };
  set(cr, rgb(10, 12, 24));
  // The line is centred on the edge, so the later fill hides its inner half and leaves an outline
  // 1.5 pixels wide.
  cairo_set_line_width(cr, 3);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  pointer();
  cairo_stroke(cr);
  body();
  cairo_stroke(cr);
  // Created inside the turned space, so the highlight turns together with the tag.
  cairo_pattern_t* p = cairo_pattern_create_radial(-3, -4, 1, 0, 0, 12);
  Rgb hi = mix(colour, rgb(255, 255, 255), 0.45);
  cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(p, 1, colour.r * 0.8, colour.g * 0.8, colour.b * 0.8);
  cairo_set_source(cr, p);
  pointer();
  cairo_fill(cr);
  body();
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
  // Drawn after the restore, which is what keeps the letter upright. The baseline lies 4.5 below
  // the centre, about half the height of a capital at this size.
  char s[2] = {letter, 0};
  text(cr, s, cx, cy + 4.5, Font{"Liberation Sans", 13, true}, rgb(12, 14, 26));
}

cairo_surface_t* markerSheet(const Rgb& colour, char letter) {
  return paintKeyed(520, 624, rgb(10, 12, 24), [&](cairo_t* cr) {
    for (int frame = 0; frame < 120; ++frame) {
      // Ten frames to a row, 52 pixels each; the integer division picks the row. Frame 37 has its
      // centre at 7 * 52 + 26 = 390 and 3 * 52 + 26 = 182 and is turned by 111 degrees. The
      // pointer reaches 20.5 pixels with its outline, less than the 26 to the cell's edge, so
      // frames don't touch.
      double x = (frame % 10) * 52 + 26, y = (frame / 10) * 52 + 26;
      marker(cr, x, y, frame * 2 * kPi / 120, colour, letter);
    }
  });
}

// The order is the order of the frames in the key pictures: drawAll casts row numbers to these
// values.
enum class KeyState { kEmpty, kLoaded, kSelected };

void whiteKey(cairo_t* cr, int x, int y, int shape, KeyState state, bool down) {
  // Shapes: 0 C/F (black key on the right), 1 D/G/A (both sides),
  // 2 E/B (left), 3 the first C with its caption.
  bool notchLeft = shape == 1 || shape == 2;
  bool notchRight = shape == 0 || shape == 1 || shape == 3;
  Rgb face = state == KeyState::kSelected ? rgb(250, 214, 150) : rgb(240, 238, 230);
  if (down) face = mix(face, rgb(150, 150, 150), 0.22);
  // This picture is opaque and gets its magenta painted directly, so soft edges would mix with the
  // key colour and leave pink pixels that no longer match it.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  fillRect(cr, x, y, 20, 36, kMagenta);
  // The key's body, less the corners under the black keys.
  auto body = [&](const Rgb& c, double inset) {
    set(cr, c);
    cairo_rectangle(cr, x + inset, y + 20, 20 - 2 * inset, 16 - inset);
    // The cut-outs are 8 pixels on the right and 6 on the left, together the 14 of a black key,
    // and their 20 rows are its height.
    double l = notchLeft ? 6 : inset, r = notchRight ? 12 : 20 - inset;
    cairo_rectangle(cr, x + l, y, r - l, 20);
    cairo_fill(cr);
  };
  // First the full shape in dark, then the face one pixel smaller, which leaves a dark line at the
  // outer sides and the front. The notched sides ignore the inset and so get no line.
  body(rgb(60, 60, 64), 0);
  body(face, 1);
  // Light top and a shade towards the front edge; down keys lose the lip.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + 36);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, down ? 0.18 : 0.08);
  cairo_pattern_add_color_stop_rgba(p, 0.7, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, down ? 0.05 : 0.18);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x + 1, y + 20, 18, 15);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  if (!down) fillRect(cr, x + 1, y + 32, 18, 3, mix(face, rgb(0, 0, 0), 0.16));
  if (state == KeyState::kLoaded) {
    // The mark sits one pixel lower on a pressed key, so it seems to move with it.
    fillRect(cr, x + 4, y + (down ? 27 : 26), 12, 3, kCyanDeep);
    fillRect(cr, x + 5, y + (down ? 28 : 27), 10, 1, kCyan);
  }
  if (state == KeyState::kSelected) fillRect(cr, x + 4, y + (down ? 27 : 26), 12, 3, kOrange);
  // One context paints all the cells of the picture, so the setting is put back for whatever
  // follows.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (shape == 3) text(cr, "C3", x + 10, y + 24, Font{"Liberation Sans", 7, true}, rgb(90, 90, 96));
}

void blackKey(cairo_t* cr, int x, int y, KeyState state, bool down) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The dark base shows as a one-pixel border at the sides and the front; the top edge has none,
  // since the face starts on the same row.
  fillRect(cr, x, y, 14, 20, rgb(8, 8, 10));
  Rgb face = state == KeyState::kSelected ? rgb(150, 96, 30) : rgb(40, 40, 46);
  if (down) face = mix(face, rgb(0, 0, 0), 0.35);
  fillRect(cr, x + 1, y, 12, 19, face);
  // The raised top is longer and fainter when the key is down, so less of the front shows and the
  // key looks lower.
  fillRect(cr, x + 2, y, 10, down ? 17 : 15, mix(face, rgb(255, 255, 255), down ? 0.05 : 0.12));
  if (state == KeyState::kLoaded) fillRect(cr, x + 4, y + (down ? 13 : 11), 6, 2, kCyan);
  if (state == KeyState::kSelected)
    fillRect(cr, x + 4, y + (down ? 13 : 11), 6, 2, rgb(255, 180, 80));
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// A small rounded button: body colour, a lamp stripe that lights when on.
void pushButton(cairo_t* cr, double x, double y, double w, double h, const Rgb& body, bool on,
                const Rgb& lamp) {
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
  set(cr, rgb(16, 16, 18));
  cairo_fill(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  // A lit button gets less contrast between top and bottom and sits half a pixel lower, which
  // makes it look pressed in.
  Rgb top = mix(body, rgb(255, 255, 255), on ? 0.1 : 0.3);
  Rgb bottom = mix(body, rgb(0, 0, 0), on ? 0.15 : 0.25);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  roundedRect(cr, x + 1.5, y + 1.5 + (on ? 0.5 : 0), w - 3, h - 3.5, 2.2);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The stripe scales with the button but never falls below 4 by 2. On the 28 by 16 frame it is
  // 12.6 by 2.56 and starts 7.7 from the left.
  double lw = std::max(4.0, w * 0.45), lh = std::max(2.0, h * 0.16);
  double lx = x + (w - lw) / 2, ly = y + (h - lh) / 2 + (on ? 0.5 : 0);
  roundedRect(cr, lx, ly, lw, lh, lh / 2);
  set(cr, on ? lamp : mix(body, rgb(0, 0, 0), 0.55));
  cairo_fill(cr);
  if (on) {
    // A faint outline one pixel outside the stripe serves as its glow.
    roundedRect(cr, lx - 1, ly - 1, lw + 2, lh + 2, lh / 2 + 1);
    set(cr, lamp, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// Loop display face with `ticks` snap marks on its rim.
cairo_surface_t* face(int ticks) {
  return paintOpaque(280, 280, [&](cairo_t* cr) {
    // The picture is an opaque square round a disc, so its corners must carry the background's own
    // pixels. These coordinates are the display's place, written out by hand, and have to follow
    // if it moves.
    underlay(cr, 243, 40);
    const double c = 140;
    // Rim.
    cairo_arc(cr, c, c, 139, 0, 2 * kPi);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, 0, 280);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.30, 0.32, 0.36);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.10, 0.11, 0.13);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    cairo_arc(cr, c, c, 136, 0, 2 * kPi);
    set(cr, rgb(22, 26, 36));
    cairo_fill(cr);
    // Glass: lighter towards the middle so the blend keeps the ring bright.
    cairo_arc(cr, c, c, 121, 0, 2 * kPi);
    // The inner circle lies up and to the left of the centre, which puts the bright spot there.
    cairo_pattern_t* glass = cairo_pattern_create_radial(c - 30, c - 40, 10, c, c, 121);
    cairo_pattern_add_color_stop_rgb(glass, 0, 0.42, 0.62, 0.72);
    cairo_pattern_add_color_stop_rgb(glass, 0.6, 0.22, 0.36, 0.50);
    cairo_pattern_add_color_stop_rgb(glass, 1, 0.10, 0.16, 0.28);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    // Graticule: the waveform's base circle and faint cross hairs.
    cairo_set_line_width(cr, 1);
    set(cr, rgb(200, 240, 255), 0.22);
    // The base circle is half-way between the faint ones at 15 and 115, which leaves 50 pixels on
    // either side of it.
    cairo_arc(cr, c, c, 65, 0, 2 * kPi);
    cairo_stroke(cr);
    set(cr, rgb(200, 240, 255), 0.10);
    cairo_arc(cr, c, c, 15, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, c, c, 115, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, c, c - 118);
    cairo_line_to(cr, c, c + 118);
    cairo_move_to(cr, c - 118, c);
    cairo_line_to(cr, c + 118, c);
    cairo_stroke(cr);
    // Snap ticks on the rim track, the first (bar start) the strongest.
    for (int i = 0; i < ticks; ++i) {
      double a = i * 2 * kPi / ticks;
      // Measured clockwise from the top, hence sine for x and negative cosine for y: the second of
      // four ticks comes out at (1, 0), three o'clock.
      double s = std::sin(a), co = -std::cos(a);
      // Every quarter is a major tick: with 16 ticks these are 0, 4, 8 and 12. The test for four
      // or fewer has to come before the remainder, since ticks / 4 is zero for 1 and 2.
      bool major = i == 0 || ticks <= 4 || i % (ticks / 4) == 0;
      double inner = major ? 122 : 125, outer = 134;
      set(cr, i == 0 ? kCyan : rgb(210, 226, 232), i == 0 ? 1.0 : (major ? 0.9 : 0.6));
      cairo_set_line_width(cr, i == 0 ? 2.5 : (major ? 2 : 1.2));
      cairo_move_to(cr, c + s * inner, c + co * inner);
      cairo_line_to(cr, c + s * outer, c + co * outer);
      cairo_stroke(cr);
    }
    char label[16];
    // The singular format takes no number; printf ignores the extra argument.
    std::snprintf(label, sizeof label, ticks == 1 ? "1 STEP" : "%d STEPS", ticks);
    text(cr, label, c, c + 100, Font{"Liberation Sans", 7, true}, rgb(200, 230, 240));
  });
}

cairo_surface_t* aboutPicture() {
  return paintOpaque(397, 322, [](cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 322);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.12, 0.16, 0.22);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.04, 0.05, 0.08);
    cairo_rectangle(cr, 0, 0, 397, 322);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A loop ring as the emblem.
    for (int i = 0; i < 96; ++i) {
      double a = i * 2 * kPi / 96;
      // Two waves of different period give an uneven, sound-like outline that is the same on each
      // run. The bars are 6 to 20 long.
      double h = 6 + 14 * std::fabs(std::sin(i * 0.37) * std::cos(i * 0.11));
      set(cr, i < 64 ? kCyan : kCyanDeep, 0.9);
      cairo_set_line_width(cr, 2);
      // Each bar is centred on the circle of radius 52 and grows equally inwards and outwards.
      cairo_move_to(cr, 198.5 + std::sin(a) * (52 - h / 2), 92 - std::cos(a) * (52 - h / 2));
      cairo_line_to(cr, 198.5 + std::sin(a) * (52 + h / 2), 92 - std::cos(a) * (52 + h / 2));
      cairo_stroke(cr);
    }
    text(cr, "K", 198.5, 104, Font{"Liberation Sans", 34, true}, kCaption);
    text(cr, "KORVAL", 198.5, 186, Font{"Liberation Sans", 30, true}, kCaption, Align::kCentre, 0,
         4);
    text(cr, "LOOP & PHRASE PLAYER", 198.5, 203, Font{"Liberation Sans", 9, false}, kCyan,
         Align::kCentre, 0, 2);
    Font credit{"Liberation Sans", 9, false};
    const char* lines[] = {
        "Design, code and artwork by the KORVAL developers",
        "Time stretching and pitch shifting: Rubber Band Library",
        "Drawn with cairo \xC2\xB7 Type set in Liberation Sans",
    };
    // Baselines fall at 236, 251 and 266. The width limit of 370 shrinks a line that would reach
    // the picture's edges.
    for (int i = 0; i < 3; ++i)
      text(cr, lines[i], 198.5, 236 + i * 15, credit, kCaptionDim, Align::kCentre, 370);
    set(cr, kCaptionDim, 0.5);
    cairo_rectangle(cr, 40, 286, 317, 1);
    cairo_fill(cr);
    text(cr, "click to close", 20, 309, Font{"Liberation Sans", 8, false}, kCaptionDim,
         Align::kLeft);
    // The editor writes its version at (330, 300): leave that corner plain.
    set(cr, kCaption, 0.9);
    cairo_set_line_width(cr, 1);
    roundedRect(cr, 0.5, 0.5, 396, 321, 4);
    cairo_stroke(cr);
  });
}

cairo_surface_t* panelBar() {
  return paintOpaque(535, 64, [](cairo_t* cr) {
    // Two frames of 32 rows. The second turns the light round, darker at the top than at the
    // bottom, so that the bar looks pressed.
    for (int state = 0; state < 2; ++state) {
      double y = state * 32;
      cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + 32);
      Rgb top = state ? rgb(40, 43, 50) : rgb(70, 74, 84);
      Rgb bottom = state ? rgb(56, 60, 68) : rgb(40, 42, 48);
      cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
      cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
      cairo_rectangle(cr, 0, y, 535, 32);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
      fillRect(cr, 0, y, 535, 1, state ? kGroove : rgb(110, 114, 124));
      fillRect(cr, 0, y + 31, 535, 1, kGroove);
      // Grip lines either side of the caption.
      for (int i = 0; i < 3; ++i) {
        fillRect(cr, 150, y + 12 + i * 4, 120 - 130 + 80, 1, rgb(20, 20, 24));
        fillRect(cr, 345, y + 12 + i * 4, 70, 1, rgb(20, 20, 24));
      }
      // The caption and chevrons drop by a pixel in the pressed frame; the grip lines stay where
      // they are.
      double dy = state ? 1 : 0;
      text(cr, "KEYS  /  SAMPLES", 267.5, y + 20 + dy, Font{"Liberation Sans", 10, true},
           state ? kCyan : kCaption, Align::kCentre, 0, 1.5);
      // Chevrons at both ends.
      for (double cx : {30.0, 505.0}) {
        set(cr, state ? kCyan : kCaptionDim);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, cx - 6, y + 13 + dy);
        cairo_line_to(cr, cx, y + 19 + dy);
        cairo_line_to(cr, cx + 6, y + 13 + dy);
        cairo_stroke(cr);
      }
    }
  });
}

// A plain record that doesn't manage its surface: copies share the pointer, and main releases each
// surface once at the end. The role is only the label on the contact sheet.
struct Picture {
  int id;
  cairo_surface_t* surface;
  const char* role;
};

std::vector<Picture> drawAll() {
  std::vector<Picture> out;
  out.push_back({128, markerSheet(rgb(110, 232, 140), 'S'), "start marker"});
  out.push_back({129, markerSheet(rgb(255, 140, 70), 'E'), "end marker"});
  out.push_back({130,
                 paintOpaque(80, 216,
                             [](cairo_t* cr) {
                               // Rows come in pairs, the key up and then down, one pair for each
                               // state: row 3 is a loaded key held down. The four columns are the
                               // shapes that whiteKey lists.
                               for (int row = 0; row < 6; ++row)
                                 for (int shape = 0; shape < 4; ++shape)
                                   whiteKey(cr, shape * 20, row * 36, shape,
                                            static_cast<KeyState>(row / 2), row % 2 == 1);
                             }),
                 "white keys"});
  out.push_back({131,
                 paintOpaque(14, 120,
                             [](cairo_t* cr) {
                               for (int row = 0; row < 6; ++row)
                                 blackKey(cr, 0, row * 20, static_cast<KeyState>(row / 2),
                                          row % 2 == 1);
                             }),
                 "black keys"});
  // drawBackground fits the painter's signature, so it is passed as it stands; underlay calls the
  // same function.
  out.push_back({132, paintOpaque(535, 579, drawBackground), "background"});
  out.push_back({133,
                 paintKeyed(28, 32, kGroove,
                            [](cairo_t* cr) {
                              pushButton(cr, 0, 0, 28, 16, kBeige, false, rgb(255, 190, 60));
                              pushButton(cr, 0, 16, 28, 16, kBeige, true, rgb(255, 190, 60));
                            }),
                 "beige button"});
  const int ticks[] = {32, 16, 8, 4, 2, 1};
  // The array's order fixes the ids: 32 steps become 134 and a single step 139. Reordering it
  // would swap the pictures.
  for (int i = 0; i < 6; ++i) out.push_back({134 + i, face(ticks[i]), "face"});
  out.push_back({140,
                 paintKeyed(27, 30, kGroove,
                            [](cairo_t* cr) {
                              pushButton(cr, 0, 0, 27, 15, kOrange, false, rgb(255, 245, 200));
                              // Here the lit frame also gets a lighter body, where the beige and
                              // program buttons keep theirs.
                              pushButton(cr, 0, 15, 27, 15, mix(kOrange, rgb(255, 220, 120), 0.3),
                                         true, rgb(255, 255, 230));
                            }),
                 "process button"});
  out.push_back({141,
                 paintKeyed(23, 20, kGroove,
                            [](cairo_t* cr) {
                              for (int state = 0; state < 2; ++state) {
                                double y = state * 10;
                                roundedRect(cr, 0.5, y + 0.5, 22, 9, 2);
                                set(cr, rgb(12, 12, 14));
                                cairo_fill(cr);
                                // Each frame needs its own gradient, because the pattern's
                                // coordinates include the frame's offset.
                                cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + 10);
                                cairo_pattern_add_color_stop_rgb(p, 0, 0.86, 0.86, 0.84);
                                cairo_pattern_add_color_stop_rgb(p, 0.5, 0.62, 0.63, 0.64);
                                cairo_pattern_add_color_stop_rgb(p, 1, 0.40, 0.41, 0.43);
                                roundedRect(cr, 1.5, y + 1.5, 20, 7, 1.5);
                                cairo_set_source(cr, p);
                                cairo_fill(cr);
                                cairo_pattern_destroy(p);
                                fillRect(cr, 2, y + 4, 19, 2, state ? kCyan : rgb(30, 30, 34));
                              }
                            }),
                 "fader handle"});
  out.push_back({142,
                 paintKeyed(15, 30, rgb(10, 10, 10),
                            [](cairo_t* cr) {
                              for (int state = 0; state < 2; ++state) {
                                double y = state * 15;
                                upArrowPath(cr, 7.5, y + 1.5, y + 8, 1.5, 13.5, 5, 10, y + 13.5);
                                set(cr, rgb(10, 10, 10));
                                cairo_set_line_width(cr, 2);
                                // Keeps the path for the fill, which then covers the inner half of
                                // the two-pixel line and leaves a dark outline one pixel wide. The
                                // picture is blended over the same dark colour, so that outline
                                // keeps its tone at the soft edge.
                                cairo_stroke_preserve(cr);
                                set(cr, state ? rgb(235, 60, 50) : rgb(70, 220, 90));
                                cairo_fill(cr);
                              }
                            }),
                 "drag marks"});
  out.push_back({143,
                 paintKeyed(13, 26, kListField,
                            [](cairo_t* cr) {
                              for (int state = 0; state < 2; ++state) {
                                double y = state * 13;
                                roundedRect(cr, 0.5, y + 0.5, 12, 12, 2.5);
                                set(cr, state ? rgb(60, 64, 72) : rgb(36, 38, 44));
                                cairo_fill(cr);
                                set(cr, state ? kCyan : kCaptionDim);
                                upArrowPath(cr, 6.5, y + 2.5, y + 7, 2.5, 10.5, 5, 8, y + 10.5);
                                cairo_fill(cr);
                              }
                            }),
                 "up arrow"});
  out.push_back({144,
                 paintOpaque(9, 18,
                             [](cairo_t* cr) {
                               // Painted opaque on the list's own colour, so the soft edges of the
                               // triangles need no key colour.
                               fillRect(cr, 0, 0, 9, 18, kListField);
                               for (int state = 0; state < 2; ++state) {
                                 double y = state * 9;
                                 cairo_move_to(cr, 1.5, y + 1);
                                 cairo_line_to(cr, 8, y + 4.5);
                                 cairo_line_to(cr, 1.5, y + 8);
                                 cairo_close_path(cr);
                                 set(cr, state ? rgb(255, 255, 0) : rgb(235, 235, 235));
                                 cairo_fill(cr);
                               }
                             }),
                 "play marks"});
  out.push_back({145,
                 paintKeyed(18, 26, kGroove,
                            [](cairo_t* cr) {
                              pushButton(cr, 0, 0, 18, 13, rgb(96, 100, 110), false, kCyan);
                              pushButton(cr, 0, 13, 18, 13, rgb(96, 100, 110), true, kCyan);
                            }),
                 "program button"});
  out.push_back({146, panelBar(), "panel bar"});
  out.push_back(
      {147,
       paintOpaque(24, 48,
                   [](cairo_t* cr) {
                     for (int state = 0; state < 2; ++state) {
                       cairo_save(cr);
                       cairo_translate(cr, 0, state * 24);
                       cairo_rectangle(cr, 0, 0, 24, 24);
                       // underlay paints the whole background, which in the second frame would
                       // begin at row 24 - 17 = 7 and wipe out most of the first. The clip
                       // confines each frame to its own 24 by 24 cell, and the restore lifts it
                       // again.
                       cairo_clip(cr);
                       // The lamp's place in the window, written by hand. It has to follow the
                       // lamp if that moves, or the surroundings won't join up.
                       underlay(cr, 21, 17);
                       cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
                       cairo_pattern_t* p = cairo_pattern_create_radial(9, 8, 1, 12, 12, 10);
                       if (state) {
                         cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 1.0, 1.0);
                         cairo_pattern_add_color_stop_rgb(p, 0.5, kCyan.r, kCyan.g, kCyan.b);
                         cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.45, 0.55);
                       } else {
                         cairo_pattern_add_color_stop_rgb(p, 0, 0.35, 0.42, 0.45);
                         cairo_pattern_add_color_stop_rgb(p, 1, 0.08, 0.12, 0.14);
                       }
                       cairo_set_source(cr, p);
                       cairo_fill(cr);
                       cairo_pattern_destroy(p);
                       cairo_restore(cr);
                     }
                   }),
       "activity lamp"});
  out.push_back({148, aboutPicture(), "about"});
  return out;
}

// All pictures on one sheet, each with its id and size, for judging by eye.
cairo_surface_t* contactSheet(const std::vector<Picture>& pictures) {
  const int width = 1720, margin = 16, labelHeight = 16;
  struct Place {
    int x, y;
  };
  // The sheet's height is needed before its surface can be made, so a first pass only finds the
  // places and a second one draws.
  std::vector<Place> places;
  int x = margin, y = margin, rowHeight = 0;
  for (const Picture& p : pictures) {
    int w = cairo_image_surface_get_width(p.surface);
    int h = cairo_image_surface_get_height(p.surface);
    // Small pictures are shown at twice their size so their detail shows.
    int scale = (w < 100 && h < 260) ? 2 : 1;
    // A picture that would pass the right margin at 1704 opens a new row. The background would
    // start at 1350 and end at 1885, so it goes to y = 16 + 624 + 16 + 16 = 672.
    if (x + w * scale > width - margin) {
      x = margin;
      y += rowHeight + labelHeight + margin;
      rowHeight = 0;
    }
    places.push_back({x, y});
    // Tiny pictures still take up 70 pixels, which leaves room for their labels.
    x += std::max(w * scale, 70) + margin;
    rowHeight = std::max(rowHeight, h * scale);
  }
  // The last row still needs its label and margin; the further 20 pixels hold the footer line.
  int height = y + rowHeight + labelHeight + margin + 20;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = begin(sheet);
  fillRect(cr, 0, 0, width, height, rgb(96, 98, 104));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    int w = cairo_image_surface_get_width(p.surface);
    int h = cairo_image_surface_get_height(p.surface);
    // Must be the same rule as in the first pass, or pictures would outgrow the places reserved
    // for them.
    int scale = (w < 100 && h < 260) ? 2 : 1;
    cairo_save(cr);
    // Moving before scaling keeps the place in sheet pixels, so only the picture itself is
    // enlarged.
    cairo_translate(cr, places[i].x, places[i].y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, p.surface, 0, 0);
    // Doubled pixels stay sharp squares instead of being smoothed. The filter belongs to the
    // source pattern, which the line before has just replaced, so it is set anew for each picture.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    char label[96];
    std::snprintf(label, sizeof label, "%d  %dx%d  %s", p.id, w, h, p.role);
    // The label may use the picture's slot and most of the margin, ending 4 pixels short of the
    // next picture; longer ones are shrunk by text().
    text(cr, label, places[i].x, places[i].y + h * scale + 12, Font{"Liberation Sans", 10, false},
         rgb(240, 240, 240), Align::kLeft, std::max(w * scale, 70) + margin - 4);
  }
  text(cr, "KORVAL editor artwork (generated by korval-art)", margin, height - 8,
       Font{"Liberation Sans", 11, true}, rgb(240, 240, 240), Align::kLeft);
  cairo_destroy(cr);
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korval-art <resource folder> [contact sheet]\n");
    // Exit codes: 2 for a missing folder argument, 1 if a file could not be written, 0 otherwise.
    return 2;
  }
  std::string folder = argv[1];
  std::vector<Picture> pictures = drawAll();
  int failures = 0;
  for (const Picture& p : pictures) {
    // The folder must exist already, since writing a PNG doesn't create it.
    std::string path = folder + "/" + std::to_string(p.id) + ".png";
    if (cairo_surface_write_to_png(p.surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "korval-art: cannot write %s\n", path.c_str());
      // A failed write is counted and the loop goes on, so one run names all the files that could
      // not be written.
      ++failures;
    }
  }
  // Comes before the surfaces are released, because the sheet is painted from them.
  if (argc >= 3) {
    cairo_surface_t* sheet = contactSheet(pictures);
    if (cairo_surface_write_to_png(sheet, argv[2]) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "korval-art: cannot write %s\n", argv[2]);
      ++failures;
    }
    cairo_surface_destroy(sheet);
  }
  for (Picture& p : pictures) cairo_surface_destroy(p.surface);
  return failures ? 1 : 0;
}
