// The VST 2 plug-in: a thin adapter over the instrument. PlayerEngine is
// the VST 2 class; it turns the host's calls (the dispatcher's, events,
// process) into the instrument's operations and answers the instrument's
// requests (automation, file selectors, the display) through the host.
// PlayerPlugin adds the editor.
#pragma once

#include <cstdint>
#include <string>

#include "host/vst2/audio_effect.h"
#include "instrument/instrument.h"

namespace korval {

class PlayerEngine : public vst2::AudioEffectX, private InstrumentHost {
 public:
  explicit PlayerEngine(vst2::HostCallback host);
  ~PlayerEngine() override;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  // ---- host-facing operations (user-interface thread unless noted) ----
  // any thread, the audio thread too (automation, a program change).
  void setParameter(vst2::int32 index, float value) override;
  float getParameter(vst2::int32 index) override;
  // audio thread: never blocks, never allocates.
  void process(float** inputs, float** outputs, vst2::int32 frames) noexcept override;
  // audio thread: clears the outputs, then runs process.
  void processReplacing(float** inputs, float** outputs, vst2::int32 frames) noexcept override;
  void setProgram(vst2::int32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterDisplay(vst2::int32 index, char* text) override;
  void getParameterLabel(vst2::int32 index, char* label) override;
  void getParameterName(vst2::int32 index, char* text) override;
  vst2::int32 getChunk(void** data, bool isPreset) override;
  vst2::int32 setChunk(void* data, vst2::int32 byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void setBlockSize(vst2::int32 blockSize) override;
  void resume() override;
  // audio thread: never blocks, never allocates.
  vst2::int32 processEvents(vst2::VstEvents* events) noexcept override;
  bool getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) override;
  bool getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  vst2::intptr vendorSpecific(vst2::int32 lArg, vst2::intptr lArg2, void* ptrArg,
                              float floatArg) override;
  vst2::int32 canDo(char* text) override;
  // Wait cursor around sample preparation: 1 wait, 0 default.
  virtual void setEditorCursor(int kind);

  // The instrument this adapter drives; the editor works on it.
  Instrument& instrument() noexcept { return instrument_; }
  const Instrument& instrument() const noexcept { return instrument_; }

 private:
  // ---- InstrumentHost ----
  void parameterEdited(std::int32_t index, float value) override;
  void beginParameterEdit(std::int32_t index) override;
  void endParameterEdit(std::int32_t index) override;
  int chooseFile(char* path, const char* title, const char* filter, bool save) override;
  void preparing(bool busy) override;
  void programChanged() noexcept override;

  Instrument instrument_;
};

class PlayerPlugin : public PlayerEngine {
 public:
  explicit PlayerPlugin(vst2::HostCallback host);
  ~PlayerPlugin() override;

  void setEditorCursor(int kind) override;

  std::uint8_t editorMissing = 0;
};

// The plug-in's editor, made in its own file so that a build without the
// GUI kit makes none: false when it could not be made.
bool createPlayerEditor(PlayerPlugin& plugin);
void setPlayerEditorCursor(vst2::AEffEditor* editor, int kind);
class PlayerEditor;
// The editor window behind a plug-in's editor seam, or null.
PlayerEditor* playerEditorOf(vst2::AEffEditor* editor);

// The plug-in's entry point behind `main` and `VSTPluginMain`.
vst2::AEffect* createEffectInstance(vst2::HostCallback host);

}  // namespace korval
