// The editor base of the GUI kit: receives the host's editor calls through
// the effect's AEffEditor seam (the host's vendor-specific wheel call
// arrives as onWheel), owns the frame between open and close, and gives
// commands the idle, the waits and the tick counts they need.
// user-interface thread only.
#pragma once

#include <cstdint>

#include "host/gui/frame.h"
#include "host/vst2/audio_effect.h"

namespace korval {

class AEffGUIEditor : public vst2::AEffEditor {
 public:
  // Registers itself as the effect's editor (the effect then owns it).
  explicit AEffGUIEditor(vst2::AudioEffect* effect);
  ~AEffGUIEditor() override;

  // The editor's rectangle in the host's pixels: the layout's, enlarged by
  // the user-interface scale.
  bool getRect(vst2::ERect** rect) override;
  void setUiScale(double scale) { uiScale_ = scale > 0.0 ? scale : 1.0; }
  double getUiScale() const { return uiScale_; }
  // Records the host's window; a derived editor then builds its frame.
  bool open(void* parentWindow) override;
  // Destroys the frame (and every view still in it).
  void close() override;
  // Applies a pending update, then lets the frame handle its events and
  // redraw dirty views. Skips when an idle is already running.
  void idle() override;
  std::int32_t onKeyDown(std::int32_t character, std::int32_t virtualKey,
                         std::int32_t modifiers) override;
  void postUpdate() override { updateFlag_ = true; }
  virtual void update() {}

  // The host's wheel, handed to the view under the mouse: `distance` is
  // +1 per notch away from the user, -1 towards.
  bool onWheel(float distance) override;
  // What a command runs while it keeps the user-interface thread: screen
  // updates every call; dirty views and the host's idle at most every
  // 100 ms.
  void doIdleStuff();
  // Shows what was drawn, then holds the thread for `milliseconds` of the
  // steady clock (a button's pressed look before its command runs).
  void wait(int milliseconds);

  // Milliseconds from a steady clock; tests may replace the clock.
  static std::uint32_t getTicks();
  using TickSource = std::uint32_t (*)();
  static void setTickSource(TickSource source);

  void beginEdit(std::int32_t index);
  void endEdit(std::int32_t index);

  CFrame* getFrame() const { return frame; }
  void* getSystemWindow() const { return systemWindow; }

 protected:
  vst2::ERect rect{0, 0, 0, 0};
  CFrame* frame = nullptr;
  void* systemWindow = nullptr;

 private:
  double uiScale_ = 1.0;
  vst2::ERect scaledRect_{0, 0, 0, 0};
  bool updateFlag_ = false;
  bool inIdle_ = false;
  bool inIdleStuff_ = false;
  std::uint32_t lastIdleStuff_ = 0;
};

}  // namespace korval
