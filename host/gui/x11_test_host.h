// A tiny X11 host for tests: starts a private Xvfb server, opens a top-level
// window as the host's editor window, counts its children, reads pixels
// back from the server and clicks with the XTEST extension, as a user would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korval {

class X11TestHost {
 public:
  // Starts Xvfb on a free display and points DISPLAY at it. ok() is false
  // when Xvfb is missing or did not start; reason() says why.
  X11TestHost();
  ~X11TestHost();
  X11TestHost(const X11TestHost&) = delete;
  X11TestHost& operator=(const X11TestHost&) = delete;

  bool ok() const { return connection_ != nullptr; }
  const std::string& reason() const { return reason_; }

  // The host's window, mapped at the root's origin.
  std::uintptr_t window() const { return window_; }
  int childCount(std::uintptr_t window) const;
  // The first child of `window`, or 0.
  std::uintptr_t firstChild(std::uintptr_t window) const;
  bool geometry(std::uintptr_t window, int& width, int& height) const;
  // Replaces the server's resources (what xrdb loads), e.g. "Xft.dpi:\t144\n".
  bool setResources(const std::string& text);
  // Resizes the host's window, as a host does to fit an editor.
  bool resizeWindow(int width, int height);
  // 0xRRGGBB as the server shows it, or 0xFFFFFFFF when unreadable.
  std::uint32_t pixel(std::uintptr_t window, int x, int y) const;
  // A rectangle of them, row by row (empty when unreadable).
  std::vector<std::uint32_t> pixels(std::uintptr_t window, int x, int y, int width,
                                    int height) const;
  // Moves the pointer to root (x, y), presses and releases button 1.
  bool click(int x, int y, int button = 1);
  // The parts of a drag, as a user's hand makes them.
  bool moveTo(int x, int y);
  bool press(int button = 1);
  bool release(int button = 1);
  // Holds a key (an X key code) down or lets it go, for modifiers.
  bool key(int keycode, bool down);
  // The key code of a key symbol (for Shift_L, Control_L), or 0.
  int keycodeOf(std::uint32_t keysym) const;
  void sync() const;

 private:
  void* connection_ = nullptr;
  std::uintptr_t window_ = 0;
  std::uintptr_t root_ = 0;
  int serverPid_ = -1;
  std::string reason_;
};

}  // namespace korval
