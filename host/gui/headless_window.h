// The headless back end: a frame's window that exists only in memory.
// Tests queue presses, moves, releases, keys and wheel turns as the events
// a window system would deliver; the frame takes them at its next idle.
// The live mouse state answers where the last delivered event left the
// pointer and its buttons.
// user-interface thread only.
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>

#include "host/gui/platform.h"

namespace korval {

class HeadlessWindow : public PlatformWindow {
 public:
  HeadlessWindow(int width, int height) : width_(width), height_(height) {}

  bool isValid() const override { return valid_; }
  bool nextEvent(PlatformEvent& event) override;
  MouseState mouseState() override { return last_; }
  void present(const ImageView& picture, const CRect& area) override;
  void resize(int width, int height, bool parentToo) override;
  void setCursor(int cursor) override { cursor_ = cursor; }
  int doubleClickTime() const override { return 400; }
  HeadlessWindow* headless() override { return this; }

  // One button goes down at `where`; `buttons` holds it, the buttons
  // already down and the modifiers.
  void press(CPoint where, int buttons);
  // The pointer moves with `buttons` held.
  void move(CPoint where, int buttons);
  // A button comes up; `buttons` are those still held, with modifiers.
  void release(CPoint where, int buttons = 0);
  // A press and its release at one place; the modifiers stay held.
  void click(CPoint where, int buttons);
  // A press at `from`, a move to each point with the same buttons, and
  // the release at the last point.
  void drag(CPoint from, std::initializer_list<CPoint> path, int buttons);
  void wheel(CPoint where, float distance, int modifiers = 0);
  void key(const KeyCode& code);
  // Printable characters as keys; '\n' becomes Return, '\b' Backspace.
  void type(std::string_view text);
  void expose(const CRect& area);
  // The window system went away: the window turns invalid.
  void lose() { valid_ = false; }

  int width() const { return width_; }
  int height() const { return height_; }
  int cursor() const { return cursor_; }
  int presentCount() const { return presents_; }
  bool pendingEvents() const { return !events_.empty(); }

 private:
  void mouseEvent(PlatformEvent::Type type, CPoint where, int buttons);

  int width_;
  int height_;
  int cursor_ = 0;
  int presents_ = 0;
  bool valid_ = true;
  MouseState last_;
  std::deque<PlatformEvent> events_;
};

}  // namespace korval
