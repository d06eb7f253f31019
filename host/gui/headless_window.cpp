#include "host/gui/headless_window.h"

namespace korval {

bool HeadlessWindow::nextEvent(PlatformEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  using T = PlatformEvent::Type;
  if (event.type == T::kButtonDown || event.type == T::kWheel || event.type == T::kMotion)
    last_ = {event.where, event.buttons};
  return true;
}

MouseState HeadlessWindow::mouseState() {
  // A loop that never runs the kit's idle would read one step forever:
  // move on anyway after many reads, so such a loop ends instead of hanging.
  if (++pollsSinceTick_ > 64) trackingTick();
  MouseState m{last_.where, 0};
  if (!steps_.empty()) m = last_ = steps_.front();
  if (onPoll) onPoll(m);
  return m;
}

void HeadlessWindow::trackingTick() {
  pollsSinceTick_ = 0;
  if (!steps_.empty()) steps_.pop_front();
}

void HeadlessWindow::present(const ImageView&, const CRect&) { ++presents_; }

void HeadlessWindow::resize(int width, int height, bool) {
  width_ = width;
  height_ = height;
}

void HeadlessWindow::press(CPoint where, int buttons, std::initializer_list<MouseState> then) {
  PlatformEvent e;
  e.type = PlatformEvent::Type::kButtonDown;
  e.where = where;
  e.buttons = buttons;
  events_.push_back(e);
  steps_.insert(steps_.end(), then.begin(), then.end());
}

void HeadlessWindow::script(std::initializer_list<MouseState> steps) {
  steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void HeadlessWindow::wheel(CPoint where, float distance, int modifiers) {
  PlatformEvent e;
  e.type = PlatformEvent::Type::kWheel;
  e.where = where;
  e.buttons = modifiers;
  e.distance = distance;
  events_.push_back(e);
}

void HeadlessWindow::key(const KeyCode& code) {
  PlatformEvent e;
  e.type = PlatformEvent::Type::kKeyDown;
  e.key = code;
  events_.push_back(e);
}

void HeadlessWindow::type(std::string_view text) {
  for (char c : text) {
    KeyCode k;
    if (c == '\n')
      k.virtualKey = kKeyReturn;
    else if (c == '\b')
      k.virtualKey = kKeyBack;
    else if (c == 27)
      k.virtualKey = kKeyEscape;
    else
      k.character = static_cast<unsigned char>(c);
    key(k);
  }
}

void HeadlessWindow::expose(const CRect& area) {
  PlatformEvent e;
  e.type = PlatformEvent::Type::kExpose;
  e.area = area;
  events_.push_back(e);
}

}  // namespace korval
