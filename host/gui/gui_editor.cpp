/*
 * Host calls for opening, idling, wheel and keys arrive here and are passed to the frame, which
 * the editor deletes on close or destruction. Work requested with postUpdate waits in a flag until
 * the next idle, which runs update before the frame's own idle. Wheel and key input is followed by
 * present, so its result shows without waiting for an idle. A command that keeps the thread calls
 * doIdleStuff or wait instead; separate flags stop idle and doIdleStuff from re-entering
 * themselves.
 */
#include "host/gui/gui_editor.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace korval {

namespace {

std::uint32_t steadyTicks() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; compare ticks by
  // unsigned subtraction.
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

AEffGUIEditor::TickSource tickSource = steadyTicks;

// The host numbers modifiers its own way in effEditKeyDown.
int hostModifiers(std::int32_t m) {
  // Bits other than 1, 2 and 8 are dropped. A host value of 9 gives kShift | kControl, which is
  // 24.
  int out = 0;
  if (m & 1) out |= kShift;
  if (m & 2) out |= kAlt;
  if (m & 8) out |= kControl;
  return out;
}

}  // namespace

AEffGUIEditor::AEffGUIEditor(EditorHost* host) : host_(host) {}

AEffGUIEditor::~AEffGUIEditor() {
  delete frame;
  frame = nullptr;
}

bool AEffGUIEditor::getRect(EditorRect** out) {
  if (!out) return false;
  if (uiScale_ == 1.0) {
    *out = &rect;
    return true;
  }
  auto scaled = [&](std::int16_t v) {
    // The small subtraction absorbs rounding noise: 100 * 1.1 comes out just above 110 and would
    // otherwise become 111. A real fraction still rounds up, as 101 * 1.5 gives 152.
    return static_cast<std::int16_t>(std::ceil(v * uiScale_ - 1e-9));
  };
  scaledRect_ = {scaled(rect.top), scaled(rect.left), scaled(rect.bottom), scaled(rect.right)};
  *out = &scaledRect_;
  return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
  systemWindow = parentWindow;
  postUpdate();
  return true;
}

void AEffGUIEditor::close() {
  delete frame;
  frame = nullptr;
  systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
  if (inIdle_) return;
  inIdle_ = true;
  if (updateFlag_) {
    // Cleared before update runs, so a postUpdate made inside update is kept for the next idle.
    updateFlag_ = false;
    update();
  }
  if (frame) frame->idle();
  inIdle_ = false;
}

bool AEffGUIEditor::onWheel(float distance) {
  if (!frame) return false;
  CDrawContext* context = frame->getDrawContext();
  CPoint where = frame->mouseState().where;
  bool used = frame->onWheel(context, where, distance);
  frame->present();
  return used;
}

std::int32_t AEffGUIEditor::onKeyDown(std::int32_t character, std::int32_t virtualKey,
                                      std::int32_t modifiers) {
  if (!frame) return -1;
  KeyCode key{character, virtualKey, hostModifiers(modifiers)};
  int used = frame->onKeyDown(key);
  frame->present();
  return used;
}

void AEffGUIEditor::doIdleStuff() {
  if (inIdleStuff_) return;
  inIdleStuff_ = true;
  if (frame) frame->present();
  std::uint32_t now = getTicks();
  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 20 counts as 36 ms.
  if (now - lastIdleStuff_ >= 100) {
    lastIdleStuff_ = now;
    if (frame) frame->idle();
    if (host_) host_->hostIdle();
  }
  inIdleStuff_ = false;
}

void AEffGUIEditor::wait(int milliseconds) {
  if (frame) frame->present();
  if (milliseconds <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Windows' sleeps run on a coarser clock and may wake a little early.
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

std::uint32_t AEffGUIEditor::getTicks() { return tickSource(); }

// The source is shared by all editors; null restores the steady clock.
void AEffGUIEditor::setTickSource(TickSource source) { tickSource = source ? source : steadyTicks; }

void AEffGUIEditor::beginEdit(std::int32_t index) {
  if (host_) host_->beginEdit(index);
}

void AEffGUIEditor::endEdit(std::int32_t index) {
  if (host_) host_->endEdit(index);
}

}  // namespace korval
