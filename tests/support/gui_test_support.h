// Shared pieces of the GUI kit's tests: an effect whose host records the
// calls the kit makes, an editor that builds a frame of a given size, and a
// listener that counts reports.
#pragma once

#include <vector>

#include "host/vst2/audio_effect.h"
#include "host/gui/vstgui.h"

namespace korval::test {

struct HostCall {
  vst2::int32 opcode;
  vst2::int32 index;
  vst2::intptr value;
};

struct RecordingHost {
  static inline std::vector<HostCall> calls;
  static inline bool canSizeWindow = false;
  static vst2::intptr callback(vst2::AEffect*, vst2::int32 opcode, vst2::int32 index,
                               vst2::intptr value, void* ptr, float) {
    calls.push_back({opcode, index, value});
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterCanDo && ptr)
      return canSizeWindow && std::string_view(static_cast<const char*>(ptr)) == "sizeWindow";
    if (opcode == vst2::audioMasterSizeWindow) return canSizeWindow ? 1 : 0;
    return 0;
  }
  static int count(vst2::int32 opcode) {
    int n = 0;
    for (const HostCall& c : calls) n += c.opcode == opcode;
    return n;
  }
};

class TestEffect : public vst2::AudioEffectX {
 public:
  TestEffect() : vst2::AudioEffectX(&RecordingHost::callback, 1, 1) {}
};

class TestEditor : public AEffGUIEditor {
 public:
  TestEditor(vst2::AudioEffect* effect, int width, int height) : AEffGUIEditor(effect) {
    rect = {0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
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
