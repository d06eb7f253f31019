/*
 * Input helpers turn presses, moves, wheel turns, keys and exposures into PlatformEvents at the
 * back of one queue, and nextEvent hands them out from the front. Mouse state changes on delivery,
 * not on queueing, so a reader sees the pointer as of the last event taken. Pictures are not kept:
 * present just counts its calls.
 */
#include "host/gui/headless_window.h"

namespace korval {

namespace {
constexpr int kModifiers = kShift | kControl | kAlt;
}

bool HeadlessWindow::nextEvent(PlatformEvent& event) {
  // After lose(), queued events stay in the queue but are no longer delivered.
  if (events_.empty() || !valid_) return false;
  event = events_.front();
  events_.pop_front();
  using T = PlatformEvent::Type;
  // Key and expose events carry no pointer position, so they leave the mouse state alone. A wheel
  // event moves the pointer but keeps the earlier buttons, because its own field holds just
  // modifiers.
  if (event.type == T::kButtonDown || event.type == T::kButtonUp || event.type == T::kMotion ||
      event.type == T::kWheel)
    last_ = {event.where, event.type == T::kWheel ? last_.buttons : event.buttons};
  return true;
}

void HeadlessWindow::present(const ImageView&, const CRect&) { ++presents_; }

void HeadlessWindow::resize(int width, int height, bool) {
  width_ = width;
  height_ = height;
}

void HeadlessWindow::mouseEvent(PlatformEvent::Type type, CPoint where, int buttons) {
  PlatformEvent e;
  e.type = type;
  e.where = where;
  e.buttons = buttons;
  events_.push_back(e);
}

void HeadlessWindow::press(CPoint where, int buttons) {
  mouseEvent(PlatformEvent::Type::kButtonDown, where, buttons);
}

void HeadlessWindow::move(CPoint where, int buttons) {
  mouseEvent(PlatformEvent::Type::kMotion, where, buttons);
}

void HeadlessWindow::release(CPoint where, int buttons) {
  mouseEvent(PlatformEvent::Type::kButtonUp, where, buttons);
}

void HeadlessWindow::click(CPoint where, int buttons) {
  press(where, buttons);
  // Masking leaves the modifiers: kLButton | kShift is 9 going down and 8 coming up.
  release(where, buttons & kModifiers);
}

void HeadlessWindow::drag(CPoint from, std::initializer_list<CPoint> path, int buttons) {
  press(from, buttons);
  // With an empty path the release falls where the press was.
  CPoint last = from;
  for (CPoint p : path) {
    move(p, buttons);
    last = p;
  }
  release(last, buttons & kModifiers);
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
  // Return, Backspace and Escape travel as virtual keys; other bytes go through unsigned char, so
  // 0xE9 becomes 233 and not a negative number where char is signed.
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
