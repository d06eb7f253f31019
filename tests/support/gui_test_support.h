// Shared pieces of the GUI kit's tests: a host that records the calls the
// kit makes and owns the editor shown on it, an editor that builds a frame
// of a given size, and a listener that counts reports.
#pragma once

#include <cstdint>
#include <vector>

#include "host/gui/vstgui.h"

namespace korval::test {

// What the kit asked of its host.
enum HostCallKind : int { kResizeWindow, kHostIdle, kBeginEdit, kEndEdit };

struct HostCall {
  int opcode;  // a HostCallKind
  std::int32_t index;
  std::intptr_t value;
};

struct RecordingHost {
  static inline std::vector<HostCall> calls;
  static inline bool canSizeWindow = false;
  static int count(int kind) {
    int n = 0;
    for (const HostCall& c : calls) n += c.opcode == kind;
    return n;
  }
};

// The host an editor is shown on; it owns the editor, as a plug-in owns
// its editor.
class TestEffect final : public EditorHost {
 public:
  TestEffect() = default;
  ~TestEffect() { delete editor; }
  TestEffect(const TestEffect&) = delete;
  TestEffect& operator=(const TestEffect&) = delete;

  // Recorded when the host resizes its window (it can only when asked to).
  bool resizeWindow(int width, int height) override {
    if (!RecordingHost::canSizeWindow) return false;
    RecordingHost::calls.push_back({kResizeWindow, width, height});
    return true;
  }
  void hostIdle() override { RecordingHost::calls.push_back({kHostIdle, 0, 0}); }
  void beginEdit(std::int32_t index) override {
    RecordingHost::calls.push_back({kBeginEdit, index, 0});
  }
  void endEdit(std::int32_t index) override {
    RecordingHost::calls.push_back({kEndEdit, index, 0});
  }

  AEffGUIEditor* editor = nullptr;
};

class TestEditor : public AEffGUIEditor {
 public:
  TestEditor(TestEffect* effect, int width, int height) : AEffGUIEditor(effect) {
    rect = {0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
    if (effect) effect->editor = this;
  }
  bool open(void* parent) override {
    AEffGUIEditor::open(parent);
    frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parent, this);
    return frame->isValid();
  }
};

struct CountingListener : CControlListener {
  std::vector<CControl*> reports;
  std::vector<float> values;
  void valueChanged(CDrawContext*, CControl* control) override {
    reports.push_back(control);
    values.push_back(control->getValue());
  }
};

inline std::uint32_t rgbOf(std::uint32_t argb) { return argb & 0xFFFFFFu; }

}  // namespace korval::test
