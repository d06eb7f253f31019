// The kit's platform seam: the window a frame lives in, its events and the
// live mouse state. The X11 back end puts a child window into the host's
// window (Win32: into the host's HWND); the headless back end keeps everything in memory and takes
// its events from the test, so every control can run in tests. Nothing here names xcb or cairo.
// user-interface thread only.
#pragma once

#include <cstdint>

#include "host/gui/geometry.h"

namespace korval {

// Keys as the host numbers them in effEditKeyDown (the virtual-key codes
// of the plug-in interface); printable keys come as characters with 0.
enum VirtualKey : int {
  kKeyNone = 0,
  kKeyBack = 1,
  kKeyTab = 2,
  kKeyReturn = 4,
  kKeyEscape = 6,
  kKeyEnd = 9,
  kKeyHome = 10,
  kKeyLeft = 11,
  kKeyUp = 12,
  kKeyRight = 13,
  kKeyDown = 14,
  kKeyEnter = 19,
  kKeyDelete = 22,
};

struct KeyCode {
  int character = 0;  // printable character, or 0
  int virtualKey = kKeyNone;
  int modifiers = 0;  // kShift, kControl, kAlt bits
};

struct PlatformEvent {
  enum class Type { kNone, kExpose, kButtonDown, kButtonUp, kMotion, kKeyDown, kWheel, kResized };
  Type type = Type::kNone;
  CRect area;    // kExpose: the damaged part; kResized: the new size
  CPoint where;  // mouse events
  // MouseButtons bits with the modifiers: for kButtonDown the buttons down
  // now (the new one included), for kMotion those held, for kButtonUp
  // those still held after the release.
  int buttons = 0;
  float distance = 0;  // kWheel: +1 per notch up, -1 per notch down
  KeyCode key;         // kKeyDown
};

struct MouseState {
  CPoint where;
  int buttons = 0;
};

struct ImageView;

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  // False when the window could not be made or the display went away;
  // every other call is then harmless.
  virtual bool isValid() const = 0;
  // Takes the next pending event; false when there is none.
  virtual bool nextEvent(PlatformEvent& event) = 0;
  // The pointer now, relative to the window, with buttons and modifiers.
  virtual MouseState mouseState() = 0;
  // Copies the part `area` of the frame's picture to the screen.
  virtual void present(const ImageView& picture, const CRect& area) = 0;
  // Resizes the window itself; with `parentToo` also the window it sits in.
  virtual void resize(int width, int height, bool parentToo) = 0;
  // 0 restore, 1 wait, 2 to 6 sizing cursors.
  virtual void setCursor(int cursor) { (void)cursor; }
  // Asks for the keyboard while a text is being edited.
  virtual void takeKeyboardFocus() {}
  // Milliseconds within which a second click counts as a double click.
  virtual int doubleClickTime() const { return 400; }
  // The headless back end answers itself, the others null.
  virtual class HeadlessWindow* headless() { return nullptr; }
};

// A read-only look at 32-bit pixels (0xAARRGGBB, premultiplied) in rows of
// `stride` bytes.
struct ImageView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::uint32_t pixel(int x, int y) const {
    if (!data || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return *reinterpret_cast<const std::uint32_t*>(data + static_cast<long>(y) * stride + x * 4);
  }
};

// X11: a child window of `parent` (an X window id) on a connection of its
// own. Answers a window whose isValid() is false when that fails.
PlatformWindow* createX11Window(std::uintptr_t parent, int width, int height);

// Win32: a child window of `parent` (an HWND), drawn from the frame's
// picture. Answers a window whose isValid() is false when that fails.
PlatformWindow* createWin32Window(std::uintptr_t parent, int width, int height);

// The back end of the system the kit is built for: X11 or Win32.
inline PlatformWindow* createSystemWindow(std::uintptr_t parent, int width, int height) {
#if defined(_WIN32)
  return createWin32Window(parent, width, height);
#else
  return createX11Window(parent, width, height);
#endif
}

}  // namespace korval
