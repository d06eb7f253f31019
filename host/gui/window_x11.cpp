// The X11 back end: a child window of the host's window on a connection of
// its own. xcb reports protocol errors as events or replies instead of
// calling a handler that exits, so every request that can fail is checked
// or its error simply read and dropped: a bad parent id, a parent destroyed
// under us or a display that goes away leave a window that does nothing.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gui/platform.h"
#include "host/gui/ui_scale.h"

namespace korval {

namespace {

// Glyphs of the X cursor font for the kit's cursor numbers 1..6.
constexpr std::uint16_t kCursorGlyphs[] = {0, 150, 52, 116, 108, 12, 14};

// Mod1 is read as Alt. State bits other than these three, such as the lock keys, are dropped.
int modifiersFromState(std::uint16_t state) {
  int m = 0;
  if (state & XCB_MOD_MASK_SHIFT) m |= kShift;
  if (state & XCB_MOD_MASK_CONTROL) m |= kControl;
  if (state & XCB_MOD_MASK_1) m |= kAlt;
  return m;
}

// An event's state tells what was down just before it: a press does not show its own button yet
// and a release still does. translate corrects for both.
int buttonsFromState(std::uint16_t state) {
  int b = modifiersFromState(state);
  if (state & XCB_BUTTON_MASK_1) b |= kLButton;
  if (state & XCB_BUTTON_MASK_2) b |= kMButton;
  if (state & XCB_BUTTON_MASK_3) b |= kRButton;
  return b;
}

// The result 0 means that the kit has no such button; translate uses it to sort out the wheel's
// buttons 4 and 5 and the side buttons.
int buttonBit(std::uint8_t detail) {
  switch (detail) {
    case 1:
      return kLButton;
    case 2:
      return kMButton;
    case 3:
      return kRButton;
    default:
      return 0;
  }
}

// Editing and movement keys set virtualKey, printable ones set character. A symbol of neither
// group, 0 included, sets neither, and translate then drops the key press.
KeyCode keyFromSym(xcb_keysym_t sym, std::uint16_t state) {
  KeyCode k;
  k.modifiers = modifiersFromState(state);
  switch (sym) {
    case 0xff08:
      k.virtualKey = kKeyBack;
      break;
    case 0xff09:
      k.virtualKey = kKeyTab;
      break;
    case 0xff0d:
      k.virtualKey = kKeyReturn;
      break;
    case 0xff8d:
      k.virtualKey = kKeyEnter;
      break;
    case 0xff1b:
      k.virtualKey = kKeyEscape;
      break;
    case 0xff50:
      k.virtualKey = kKeyHome;
      break;
    case 0xff51:
      k.virtualKey = kKeyLeft;
      break;
    case 0xff52:
      k.virtualKey = kKeyUp;
      break;
    case 0xff53:
      k.virtualKey = kKeyRight;
      break;
    case 0xff54:
      k.virtualKey = kKeyDown;
      break;
    case 0xff57:
      k.virtualKey = kKeyEnd;
      break;
    case 0xffff:
      k.virtualKey = kKeyDelete;
      break;
    default:
      // ASCII symbols carry their own character code, while a keypad digit is counted from 0xffb0:
      // 0xffb5 gives '0' + 5, which is '5'.
      if (sym >= 0x20 && sym < 0x7f) k.character = static_cast<int>(sym);
      // Keypad digits and point, for number entry.
      else if (sym >= 0xffb0 && sym <= 0xffb9)
        k.character = '0' + static_cast<int>(sym - 0xffb0);
      else if (sym == 0xffae)
        k.character = '.';
      else if (sym == 0xffad)
        k.character = '-';
  }
  return k;
}

// Owns its connection and what it creates there. valid_ turns true only at the end of a complete
// construction, and the calls that talk to the server test isValid() first, so a half-built or
// orphaned window can still be called and deleted.
class X11Window : public PlatformWindow {
 public:
  X11Window(std::uintptr_t parent, int width, int height)
      : parent_(static_cast<xcb_window_t>(parent)), width_(width), height_(height) {
    int screenNumber = 0;
    // A failed connect still gives a connection object that has to be released, so c_ is kept and
    // the destructor disconnects it.
    c_ = xcb_connect(nullptr, &screenNumber);
    if (!c_ || xcb_connection_has_error(c_)) return;
    // X ids have 32 bits. A wider handle would be cut to some other window's id, as 0x100000001 to
    // 1, so one that does not survive the cast is refused.
    if (parent_ == 0 || parent != parent_) return;

    xcb_generic_error_t* error = nullptr;
    // The round trip proves that the parent exists and also tells which root window it is under.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, parent_), &error);
    std::free(error);
    if (!geometry) return;
    xcb_window_t root = geometry->root;
    std::free(geometry);

    const xcb_setup_t* setup = xcb_get_setup(c_);
    // The parent may be on another screen than the connection's default one, so the screen is
    // looked up by its root.
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
      if (it.data->root == root) screen_ = it.data;
    if (!screen_) return;
    // Storage size and depth differ: a depth of 24 is commonly stored in 32 bits. present() needs
    // the stored size.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
      if (it.data->depth == screen_->root_depth) bitsPerPixel_ = it.data->bits_per_pixel;
    msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

    window_ = xcb_generate_id(c_);
    // Our own visual and colormap, so the parent's visual does not matter;
    // the border pixel must then be given too.
    std::uint32_t values[] = {screen_->black_pixel, screen_->black_pixel,
                              XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                  XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                              screen_->default_colormap};
    // The values array must follow the order of the mask bits, lowest bit first. The checked form
    // waits for the server's verdict, so a refused window is known here and not later as a stray
    // error event.
    xcb_void_cookie_t made = xcb_create_window_checked(
        c_, screen_->root_depth, window_, parent_, 0, 0, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    if (xcb_generic_error_t* e = xcb_request_check(c_, made)) {
      std::free(e);
      // With the id cleared the destructor does not try to destroy a window that was never made.
      window_ = 0;
      return;
    }
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, window_, 0, nullptr);
    xcb_map_window(c_, window_);
    // xcb only buffers requests; without the flush the window could stay unmapped until something
    // else is sent.
    xcb_flush(c_);
    keySymbols_ = xcb_key_symbols_alloc(c_);
    // The server counts request length in units of four bytes.
    maxRequestBytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4;
    valid_ = true;
  }

  // Requests go out only on a working connection, but the disconnect comes in either case, since
  // it also frees a broken connection. The key symbols go first because they were made from the
  // connection.
  ~X11Window() override {
    if (!c_) return;
    if (keySymbols_) xcb_key_symbols_free(keySymbols_);
    if (!xcb_connection_has_error(c_)) {
      if (cursor_) xcb_free_cursor(c_, cursor_);
      if (cursorFont_) xcb_close_font(c_, cursorFont_);
      if (gc_) xcb_free_gc(c_, gc_);
      // Waits for the server: the host may look at its window (or open the
      // editor again) the moment close returns.
      if (window_) std::free(xcb_request_check(c_, xcb_destroy_window_checked(c_, window_)));
      xcb_flush(c_);
    }
    xcb_disconnect(c_);
  }

  // A lost connection counts at once, even before nextEvent() has noticed it and cleared valid_.
  bool isValid() const override { return valid_ && !xcb_connection_has_error(c_); }

  // Never blocks. Events that mean nothing to the kit are freed and skipped. When the result is
  // false, out may still have been overwritten and holds nothing of use.
  bool nextEvent(PlatformEvent& out) override {
    if (!isValid()) return false;
    // The held event was read before those still in the queue, so it must go out first to keep the
    // order.
    if (held_.type != PlatformEvent::Type::kNone) {
      out = held_;
      held_ = {};
      return true;
    }
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      bool produced = translate(ev, out);
      std::free(ev);
      if (!produced) continue;
      if (out.type == PlatformEvent::Type::kMotion) coalesceMotion(out);
      return true;
    }
    // The poll returns null for an empty queue as well as for a broken connection; only this check
    // tells them apart.
    if (xcb_connection_has_error(c_)) valid_ = false;
    return false;
  }

  // Asks the server and waits for its answer, so the result can be newer than the last event
  // taken. If the question fails, the last known place is returned with no buttons held, which
  // lets a drag end.
  MouseState mouseState() override {
    MouseState m = last_;
    if (!isValid()) return {last_.where, 0};
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, window_), nullptr);
    if (!r) return {last_.where, 0};
    m.where = CPoint(r->win_x, r->win_y);
    m.buttons = buttonsFromState(r->mask);
    std::free(r);
    last_ = m;
    return m;
  }

  void present(const ImageView& picture, const CRect& area) override {
    // The rows are copied as four bytes a pixel, so on a screen with another pixel size nothing is
    // drawn.
    if (!isValid() || !picture.data || bitsPerPixel_ != 32) return;
    CRect r = area.intersect(
        CRect(0, 0, std::min(width_, picture.width), std::min(height_, picture.height)));
    if (r.isEmpty()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(r.width()) * 4;
    // One request must hold its header as well as the pixels, hence the 512 bytes kept back. With
    // a limit of 262140 bytes the budget is 261628; a row 600 pixels wide takes 2400 bytes, so a
    // strip has 109 rows.
    std::size_t budget = maxRequestBytes_ > 1024 ? maxRequestBytes_ - 512 : 256 * 1024;
    // At least one row, or the loop below would not advance when a row is larger than the budget.
    int rowsPerStrip = static_cast<int>(std::max<std::size_t>(1, budget / rowBytes));
    for (int y = r.top; y < r.bottom; y += rowsPerStrip) {
      int rows = std::min(rowsPerStrip, r.bottom - y);
      strip_.resize(rowBytes * rows);
      for (int i = 0; i < rows; ++i) {
        const std::uint8_t* src = picture.data + static_cast<long>(y + i) * picture.stride +
                                  static_cast<long>(r.left) * 4;
        std::uint8_t* dst = strip_.data() + rowBytes * i;
        if (!msbFirst_) {
          std::memcpy(dst, src, rowBytes);
        } else {
          // The server wants the most significant byte first, so each pixel's four bytes are
          // turned round: 1 2 3 4 is sent as 4 3 2 1.
          for (std::size_t b = 0; b < rowBytes; b += 4) {
            dst[b] = src[b + 3];
            dst[b + 1] = src[b + 2];
            dst[b + 2] = src[b + 1];
            dst[b + 3] = src[b];
          }
        }
      }
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                    static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(rows),
                    static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(y), 0,
                    screen_->root_depth, static_cast<std::uint32_t>(strip_.size()), strip_.data());
    }
    xcb_flush(c_);
  }

  // The stored size is changed along with the window because present() clips to it. An error for
  // either window comes back as an event and is dropped by translate.
  void resize(int width, int height, bool parentToo) override {
    if (!isValid()) return;
    width_ = width;
    height_ = height;
    std::uint32_t values[] = {static_cast<std::uint32_t>(width),
                              static_cast<std::uint32_t>(height)};
    const std::uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_configure_window(c_, window_, mask, values);
    if (parentToo) xcb_configure_window(c_, parent_, mask, values);
    xcb_flush(c_);
  }

  // Number 0 and numbers out of range leave next at 0, which removes the window's own cursor so
  // that the parent's shows.
  void setCursor(int cursor) override {
    if (!isValid()) return;
    xcb_cursor_t next = 0;
    if (cursor > 0 && cursor < static_cast<int>(std::size(kCursorGlyphs))) {
      // Opened at the first need and then kept for later cursors until the destructor.
      if (!cursorFont_) {
        cursorFont_ = xcb_generate_id(c_);
        xcb_open_font(c_, cursorFont_, 6, "cursor");
      }
      next = xcb_generate_id(c_);
      std::uint16_t glyph = kCursorGlyphs[cursor];
      // In the cursor font the mask of a shape is the glyph right after it. The colours are black
      // on white.
      xcb_create_glyph_cursor(c_, next, cursorFont_, cursorFont_, glyph, glyph + 1, 0, 0, 0, 0xffff,
                              0xffff, 0xffff);
    }
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &next);
    // The old cursor is released only after the window has been given the new one.
    if (cursor_) xcb_free_cursor(c_, cursor_);
    cursor_ = next;
    xcb_flush(c_);
  }

  void takeKeyboardFocus() override {
    if (!isValid()) return;
    // Should the window stop being viewable, the focus falls back to its parent.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

 private:
  // A drag delivers a motion per pixel; a control needs only the latest
  // of those already queued. The first other event is kept for next time.
  void coalesceMotion(PlatformEvent& motion) {
    // Takes only what has already been read from the connection, so a pointer that keeps moving
    // cannot keep this loop going. Motions to x 10, 11 and 12 followed by a press return 12 and
    // hold the press.
    while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(c_)) {
      PlatformEvent next;
      bool produced = translate(ev, next);
      std::free(ev);
      if (!produced) continue;
      if (next.type == PlatformEvent::Type::kMotion) {
        motion = next;
        continue;
      }
      // One slot is enough: nextEvent() empties it before it polls again.
      held_ = next;
      return;
    }
  }

  // Returns true when out holds an event for the frame. The caller keeps ownership of ev and frees
  // it.
  bool translate(xcb_generic_event_t* ev, PlatformEvent& out) {
    using T = PlatformEvent::Type;
    // The top bit marks events sent by another client; without it they are handled like the
    // server's own.
    switch (ev->response_type & 0x7f) {
      case 0:  // an error of some earlier request: nothing to do about it
        return false;
      case XCB_EXPOSE: {
        auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
        if (e->window != window_) return false;
        out = {};
        out.type = T::kExpose;
        out.area = CRect(e->x, e->y, e->x + e->width, e->y + e->height);
        return true;
      }
      case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
        out = {};
        out.where = CPoint(e->event_x, e->event_y);
        // The wheel arrives as button presses, one for each notch: 4 is up, 5 is down. Only
        // modifiers are passed on, as no button is held by it.
        if (e->detail == 4 || e->detail == 5) {
          out.type = T::kWheel;
          out.distance = e->detail == 4 ? 1.0f : -1.0f;
          out.buttons = modifiersFromState(e->state);
        } else if (int bit = buttonBit(e->detail)) {
          out.type = T::kButtonDown;
          // Buttons already held stay in, so a second button reads as
          // part of the drag that is going on.
          out.buttons = bit | buttonsFromState(e->state);
        } else {
          return false;
        }
        last_.where = out.where;
        return true;
      }
      case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_release_event_t*>(ev);
        // The wheel's buttons are released too, but their press has already made the event.
        if (!buttonBit(e->detail)) return false;
        out = {};
        out.type = T::kButtonUp;
        out.where = CPoint(e->event_x, e->event_y);
        // The state is the one before the release: take the button out.
        out.buttons = buttonsFromState(e->state) & ~buttonBit(e->detail);
        last_ = {out.where, out.buttons};
        return true;
      }
      case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        out = {};
        out.type = T::kMotion;
        out.where = CPoint(e->event_x, e->event_y);
        out.buttons = buttonsFromState(e->state);
        last_ = {out.where, out.buttons};
        return true;
      }
      case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (!keySymbols_) return false;
        // Column 1 holds the shifted symbol. Keys that have none there fall back to column 0.
        int column = (e->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
        xcb_keysym_t sym = xcb_key_symbols_get_keysym(keySymbols_, e->detail, column);
        if (!sym && column) sym = xcb_key_symbols_get_keysym(keySymbols_, e->detail, 0);
        out = {};
        out.type = T::kKeyDown;
        out.key = keyFromSym(sym, e->state);
        return out.key.character != 0 || out.key.virtualKey != kKeyNone;
      }
      case XCB_DESTROY_NOTIFY: {
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        // The host destroyed its window and ours with it.
        if (e->window == window_) {
          // The id is dead now; clearing it keeps the destructor from destroying it again, and
          // valid_ stops the other calls.
          window_ = 0;
          valid_ = false;
        }
        return false;
      }
      // The keyboard layout changed, so the cached symbols are refreshed before later key presses
      // are looked up.
      case XCB_MAPPING_NOTIFY: {
        auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
        if (keySymbols_) xcb_refresh_keyboard_mapping(keySymbols_, e);
        return false;
      }
      default:
        return false;
    }
  }

  xcb_connection_t* c_ = nullptr;
  // Points into the connection's setup data, so it is not freed here and must not be used after
  // the disconnect.
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t parent_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  xcb_font_t cursorFont_ = 0;
  xcb_cursor_t cursor_ = 0;
  // May be null if the allocation failed; key presses are then ignored.
  xcb_key_symbols_t* keySymbols_ = nullptr;
  int width_;
  int height_;
  int bitsPerPixel_ = 0;
  bool msbFirst_ = false;
  bool valid_ = false;
  std::size_t maxRequestBytes_ = 256 * 1024;
  // Kept between calls so that repeated drawing can reuse its memory.
  std::vector<std::uint8_t> strip_;
  MouseState last_;
  PlatformEvent held_;
};

}  // namespace

// Uses a short-lived connection of its own, so no window is needed. The result 0.0 means that no
// usable value was found.
double x11ResourceDpi() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  double dpi = 0.0;
  if (c && !xcb_connection_has_error(c)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The resources the desktop loaded (xrdb) sit on the root window as one
    // text of "name:\tvalue" lines.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr)) {
      const char* text = static_cast<const char*>(xcb_get_property_value(r));
      // The property is not zero-terminated, so its length has to be given.
      std::string all(text, static_cast<std::size_t>(xcb_get_property_value_length(r)));
      std::size_t at = 0;
      while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Xft.dpi:", 0) != 0) continue;
        // The 8 is the length of "Xft.dpi:". The blanks after it must be skipped by hand, because
        // from_chars does not skip them.
        const char* v = line.c_str() + 8;
        while (*v == ' ' || *v == '\t') ++v;
        const char* stop = line.c_str() + line.size();
        double read = 0.0;
        // from_chars ignores the locale, so "96.5" reads the same in any host. A line that does
        // not parse keeps the value so far; of several good ones the last wins.
        if (std::from_chars(v, stop, read).ec == std::errc()) dpi = read;
      }
      free(r);
    }
  }
  if (c) xcb_disconnect(c);
  return dpi;
}

// The caller owns the result, which is returned even when construction stopped early; isValid()
// tells.
PlatformWindow* createX11Window(std::uintptr_t parent, int width, int height) {
  return new X11Window(parent, width, height);
}

}  // namespace korval
