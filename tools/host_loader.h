// A small VST 2 host: loads a plug-in library (dlopen, LoadLibrary), creates the
// instance through its entry point, answers the host callback (version
// 2400), and drives it with dispatcher calls, MIDI batches and audio blocks.
// Used by `korval render` and by the integration tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/platform/shared_library.h"
#include "host/vst2/vst2.h"

namespace korval::tools {

struct MidiMessage {
  std::int32_t deltaFrames;
  std::uint8_t bytes[3];
};

class PluginHost {
 public:
  PluginHost();
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the library; entryName empty = VSTPluginMain, then main. Answers
  // false with error() set when the library or the instance cannot be had.
  bool load(const std::string& path, const std::string& entryName = "");
  void unload();  // effClose, then the library is closed
  const std::string& error() const { return error_; }
  vst2::AEffect* effect() const { return effect_; }

  vst2::intptr dispatch(vst2::int32 opcode, vst2::int32 index = 0, vst2::intptr value = 0,
                        void* ptr = nullptr, float opt = 0.0f);
  std::string stringOf(vst2::int32 opcode, vst2::int32 index = 0, std::size_t bufferSize = 256);

  void open() { dispatch(vst2::effOpen); }
  void setSampleRate(float rate) { dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate); }
  void setBlockSize(std::int32_t frames) { dispatch(vst2::effSetBlockSize, 0, frames); }
  void resume() { dispatch(vst2::effMainsChanged, 0, 1); }
  void suspend() { dispatch(vst2::effMainsChanged, 0, 0); }

  // One batch of MIDI events, built in the host's own storage: it stays
  // valid (and can be dispatched again) until the next batch is built.
  vst2::VstEvents* prepareMidi(const std::vector<MidiMessage>& messages);
  vst2::intptr sendMidi(const std::vector<MidiMessage>& messages);

  // Audio: eight output buffers of the given length, owned by the host.
  void prepareBuffers(std::int32_t frames);
  std::vector<std::vector<float>>& outputs() { return outputs_; }
  float** outputPointers() { return outputPointers_.data(); }
  // Replacing form (the buffers are overwritten) or accumulating form
  // (added into what they hold).
  void processReplacing(std::int32_t frames);
  void processAccumulating(std::int32_t frames);

  // Host behaviour the tests can shape.
  vst2::intptr versionAnswer = 2400;
  // The host's canDo: 1 yes, -1 no, 0 don't know (a bool answers 1 or 0);
  // default: 0.
  std::function<vst2::intptr(const char*)> canDoAnswer;
  std::function<bool(vst2::VstFileSelect*)> fileSelector;  // opcode 45
  std::function<vst2::intptr(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr,
                             float opt)>
      extraCallback;  // any other opcode

  // What the plug-in asked of the host.
  std::vector<vst2::int32> callbackOpcodes;
  bool wantsMidi = false;
  std::vector<std::pair<vst2::int32, float>> automated;

  static vst2::intptr callback(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index,
                               vst2::intptr value, void* ptr, float opt);

 private:
  vst2::intptr answer(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr,
                      float opt);

  SharedLibrary library_;
  vst2::AEffect* effect_ = nullptr;
  std::string error_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> outputPointers_;
  std::vector<vst2::VstMidiEvent> midiStorage_;
  std::vector<std::uint8_t> eventsStorage_;
};

}  // namespace korval::tools
