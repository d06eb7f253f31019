// The editor base of the GUI kit: receives the host's editor calls (a
// plug-in format's adapter passes them on: open, close, idle, keys, the
// wheel), owns the frame between open and close, and gives commands the
// idle, the waits and the tick counts they need. What it asks of the host
// goes through an EditorHost, so the kit serves any plug-in format.
// user-interface thread only.
#pragma once

#include <cstdint>

#include "host/gui/frame.h"

namespace korval {

// What the kit's editor asks of the host that shows it.
class EditorHost {
 public:
  // Asks for the host's window to be width x height device pixels; false
  // when the host does not resize it (the kit then resizes its own).
  virtual bool resizeWindow(int width, int height) = 0;
  // Lets the host do its own idle work while a command keeps the thread.
  virtual void hostIdle() = 0;
  // The start and end of a drag that writes parameter index.
  virtual void beginEdit(std::int32_t index) = 0;
  virtual void endEdit(std::int32_t index) = 0;

 protected:
  ~EditorHost() = default;
};

// An editor's rectangle in pixels: top, left, bottom, right.
struct EditorRect {
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};

class AEffGUIEditor {
 public:
  // The host is kept, not owned; null: an editor shown by no host.
  explicit AEffGUIEditor(EditorHost* host);
  virtual ~AEffGUIEditor();
  AEffGUIEditor(const AEffGUIEditor&) = delete;
  AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

  EditorHost* host() const { return host_; }

  // The editor's rectangle in the host's pixels: the layout's, enlarged by
  // the user-interface scale.
  virtual bool getRect(EditorRect** rect);
  void setUiScale(double scale) { uiScale_ = scale > 0.0 ? scale : 1.0; }
  double getUiScale() const { return uiScale_; }
  // Records the host's window; a derived editor then builds its frame.
  virtual bool open(void* parentWindow);
  // Destroys the frame (and every view still in it).
  virtual void close();
  // Applies a pending update, then lets the frame handle its events and
  // redraw dirty views. Skips when an idle is already running.
  virtual void idle();
  // Answers 1 when the key was used, -1 when not.
  virtual std::int32_t onKeyDown(std::int32_t character, std::int32_t virtualKey,
                                 std::int32_t modifiers);
  virtual void postUpdate() { updateFlag_ = true; }
  virtual void update() {}

  // The host's wheel, handed to the view under the mouse: `distance` is
  // +1 per notch away from the user, -1 towards.
  virtual bool onWheel(float distance);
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
  EditorRect rect{0, 0, 0, 0};
  CFrame* frame = nullptr;
  void* systemWindow = nullptr;

 private:
  EditorHost* host_;
  double uiScale_ = 1.0;
  EditorRect scaledRect_{0, 0, 0, 0};
  bool updateFlag_ = false;
  bool inIdle_ = false;
  bool inIdleStuff_ = false;
  std::uint32_t lastIdleStuff_ = 0;
};

}  // namespace korval
