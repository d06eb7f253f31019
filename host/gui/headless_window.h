// The headless back end: a frame's window that exists only in memory.
// Tests queue clicks, keys and wheel turns as events, and script the mouse
// that a control's tracking loop polls: polls answer the script's current
// step, and each round of the loop (its call of the kit's idle) moves on to
// the next, so a loop may read buttons and position as often as it likes.
// When the script runs out the buttons read as released at the last
// position.
// user-interface thread only.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "host/gui/platform.h"

namespace korval {

class HeadlessWindow : public PlatformWindow {
 public:
  HeadlessWindow(int width, int height) : width_(width), height_(height) {}

  bool isValid() const override { return true; }
  bool nextEvent(PlatformEvent& event) override;
  MouseState mouseState() override;
  void present(const ImageView& picture, const CRect& area) override;
  void resize(int width, int height, bool parentToo) override;
  void setCursor(int cursor) override { cursor_ = cursor; }
  int doubleClickTime() const override { return 400; }
  HeadlessWindow* headless() override { return this; }
  void trackingTick() override;

  // A button press at `where`, followed by the polls its tracking loop will
  // see (nothing = released at once).
  void press(CPoint where, int buttons, std::initializer_list<MouseState> then = {});
  // Only the scripted polls, for a tracking loop already running.
  void script(std::initializer_list<MouseState> steps);
  void wheel(CPoint where, float distance, int modifiers = 0);
  void key(const KeyCode& code);
  // Printable characters as keys; '\n' becomes Return, '\b' Backspace.
  void type(std::string_view text);
  void expose(const CRect& area);

  int width() const { return width_; }
  int height() const { return height_; }
  int cursor() const { return cursor_; }
  int presentCount() const { return presents_; }
  bool pendingMouse() const { return !steps_.empty(); }
  // Runs at every poll of the mouse with the state about to be answered,
  // so a test can look at the picture while a control tracks.
  std::function<void(const MouseState&)> onPoll;

 private:
  int width_;
  int height_;
  int cursor_ = 0;
  int presents_ = 0;
  MouseState last_;
  std::deque<PlatformEvent> events_;
  std::deque<MouseState> steps_;
  int pollsSinceTick_ = 0;
};

}  // namespace korval
