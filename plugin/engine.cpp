#include "plugin/engine.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/file_dialog.h"

namespace korval {

namespace {
constexpr char kProductName[] = "KORVAL";
constexpr char kVendorName[] = "Vorn";
constexpr std::int32_t kWheelSelectorA = vst2::fourCC('s', 't', 'C', 'A');
constexpr std::int32_t kWheelSelectorB = vst2::fourCC('W', 'h', 'e', 'e');
}  // namespace

PlayerEngine::PlayerEngine(vst2::HostCallback host)
    : vst2::AudioEffectX(host, 1, kParameterCount), instrument_(this) {
  if (host) {
    setNumInputs(0);
    setNumOutputs(kOutputCount);
    isSynth();
    programsAreChunks();
    // Today's Linux hosts skip a plug-in that cannot process replacing, so
    // the replacing form is offered as well (it clears, then accumulates).
    canProcessReplacing();
    setUniqueID(kUniqueId);
  }
  vst2::AudioEffectX::setSampleRate(instrument_.sampleRate());
  curProgram = 0;
}

PlayerEngine::~PlayerEngine() = default;

void PlayerEngine::setSampleRate(float rate) {
  instrument_.setSampleRate(rate);
  vst2::AudioEffectX::setSampleRate(instrument_.sampleRate());
}

void PlayerEngine::setBlockSize(vst2::int32 blockSize) {
  vst2::AudioEffectX::setBlockSize(blockSize);
  instrument_.setBlockSize(blockSize);
}

void PlayerEngine::resume() {
  instrument_.resume();
  wantEvents(1);
}

// ---- the audio side ----

void PlayerEngine::process(float** inputs, float** outputs, vst2::int32 frames) noexcept {
  (void)inputs;
  instrument_.render(outputs, frames);
}

// Hosts that only call the replacing form get the same output as the
// accumulating one into cleared buffers.
void PlayerEngine::processReplacing(float** inputs, float** outputs, vst2::int32 frames) noexcept {
  if (outputs != nullptr && frames > 0) {
    for (int c = 0; c < kOutputCount; ++c)
      if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
  }
  process(inputs, outputs, frames);
}

vst2::int32 PlayerEngine::processEvents(vst2::VstEvents* events) noexcept {
  if (!events || events->numEvents <= 0) return 1;
  for (vst2::int32 e = 0; e < events->numEvents; ++e) {
    const vst2::VstEvent* event = events->events[e];
    if (!event || event->type != vst2::kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
    instrument_.midiMessage(midi->deltaFrames, static_cast<std::uint8_t>(midi->midiData[0]),
                            static_cast<std::uint8_t>(midi->midiData[1]),
                            static_cast<std::uint8_t>(midi->midiData[2]));
  }
  return 1;
}

// ---- programs and the chunk ----

void PlayerEngine::setProgram(vst2::int32 program) {
  if (program != 0) return;
  // A MIDI program change runs this on the audio thread; the number only
  // ever is 0, so it is written only when it differs.
  if (curProgram != program) curProgram = program;
  instrument_.selectProgram();
}

void PlayerEngine::setProgramName(char* name) { instrument_.setProgramName(name); }

void PlayerEngine::getProgramName(char* name) { getProgramNameIndexed(0, curProgram, name); }

bool PlayerEngine::getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) {
  (void)category;
  if (index != 0 || !text) return false;
  instrument_.programName(text);
  return true;
}

vst2::int32 PlayerEngine::getChunk(void** data, bool isPreset) {
  (void)isPreset;
  if (!data) return 0;
  // The record itself: hosts read it, and may hand the same pointer back
  // to setChunk, which copies it out before anything changes.
  *data = const_cast<ProgramData*>(&instrument_.state());
  return kProgramDataSize;
}

vst2::int32 PlayerEngine::setChunk(void* data, vst2::int32 byteSize, bool isPreset) {
  (void)isPreset;
  return instrument_.setState(data, byteSize);
}

// ---- names and capabilities ----

bool PlayerEngine::getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) {
  if (index < 0 || index >= kOutputCount) return false;
  std::snprintf(properties->label, sizeof(properties->label), "%s-%d", kProductName, index + 1);
  properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
  return true;
}

bool PlayerEngine::getEffectName(char* name) {
  std::memcpy(name, kProductName, sizeof(kProductName));
  return true;
}

bool PlayerEngine::getProductString(char* text) {
  std::memcpy(text, kProductName, sizeof(kProductName));
  return true;
}

bool PlayerEngine::getVendorString(char* text) {
  std::memcpy(text, kVendorName, sizeof(kVendorName));
  return true;
}

vst2::int32 PlayerEngine::canDo(char* text) {
  static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent",
                                       "sendVstMidiEvent"};
  for (const char* c : kCanDo)
    if (std::strcmp(text, c) == 0) return 1;
  return -1;
}

vst2::intptr PlayerEngine::vendorSpecific(vst2::int32 lArg, vst2::intptr lArg2, void* ptrArg,
                                          float floatArg) {
  (void)ptrArg;
  if (editor && lArg == kWheelSelectorA && lArg2 == kWheelSelectorB)
    return editor->onWheel(floatArg) ? 1 : 0;
  return 0;
}

void PlayerEngine::setEditorCursor(int kind) { (void)kind; }

// ---- what the instrument asks of the host ----

void PlayerEngine::parameterEdited(std::int32_t index, float value) {
  // The instrument has stored the value already; the host hears of it as
  // automation.
  if (audioMaster) audioMaster(&cEffect, vst2::audioMasterAutomate, index, 0, nullptr, value);
}

void PlayerEngine::beginParameterEdit(std::int32_t index) { beginEdit(index); }

void PlayerEngine::endParameterEdit(std::int32_t index) { endEdit(index); }

int PlayerEngine::chooseFile(char* path, const char* title, const char* filter, bool save) {
  FileDialog dialog(*this);
  return dialog.run(path, title, filter, save);
}

void PlayerEngine::preparing(bool busy) { setEditorCursor(busy ? 1 : 0); }

void PlayerEngine::programChanged() noexcept { updateDisplay(); }

// ---- PlayerPlugin ----

PlayerPlugin::PlayerPlugin(vst2::HostCallback host) : PlayerEngine(host) {
  // The editor registers itself, which sets the has-editor flag.
  if (!createPlayerEditor(*this)) editorMissing = 1;
}

PlayerPlugin::~PlayerPlugin() {
  // The editor works on this object's components: it goes while they are
  // still here, not in the base's destructor after them.
  delete editor;
  editor = nullptr;
}

void PlayerPlugin::setEditorCursor(int kind) { setPlayerEditorCursor(editor, kind); }

vst2::AEffect* createEffectInstance(vst2::HostCallback host) {
  if (!host) return nullptr;
  if (host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  PlayerPlugin* plugin = new (std::nothrow) PlayerPlugin(host);
  if (!plugin) return nullptr;
  if (plugin->editorMissing) {
    delete plugin;
    return nullptr;
  }
  return plugin->getAeffect();
}

}  // namespace korval
