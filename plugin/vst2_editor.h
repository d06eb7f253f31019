// The GUI kit's editor as a VST 2 host sees it: the effect's editor
// opcodes go to the kit's editor, and what the kit asks of its host (a
// window size, the host's idle, the start and end of an edit) goes to the
// VST 2 host through the effect.
// user-interface thread only.
#pragma once

#include "host/gui/gui_editor.h"
#include "host/vst2/audio_effect.h"

namespace korval {

class Vst2Editor final : public vst2::AEffEditor, public EditorHost {
 public:
  // Registers itself as the effect's editor (the effect then owns it).
  explicit Vst2Editor(vst2::AudioEffectX* effect);
  ~Vst2Editor() override;
  Vst2Editor(const Vst2Editor&) = delete;
  Vst2Editor& operator=(const Vst2Editor&) = delete;

  // The kit's editor, made on this host and owned from here on.
  void attach(AEffGUIEditor* editor);
  AEffGUIEditor* editor() const { return editor_; }

  // ---- the host's editor opcodes ----
  bool getRect(vst2::ERect** rect) override;
  bool open(void* parentWindow) override;
  void close() override;
  void idle() override;
  vst2::int32 onKeyDown(vst2::int32 character, vst2::int32 virtualKey,
                        vst2::int32 modifiers) override;
  bool onWheel(float distance) override;
  void postUpdate() override;

  // ---- EditorHost ----
  bool resizeWindow(int width, int height) override;
  void hostIdle() override;
  void beginEdit(std::int32_t index) override;
  void endEdit(std::int32_t index) override;

 private:
  vst2::AudioEffectX* effect() const { return static_cast<vst2::AudioEffectX*>(effect_); }

  AEffGUIEditor* editor_ = nullptr;
  vst2::ERect rect_{0, 0, 0, 0};
};

}  // namespace korval
