#include "plugin/engine.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "host/platform/settings_store.h"
#include "plugin/file_dialog.h"

namespace korval {

namespace {
constexpr char kProductName[] = "KORVAL";
constexpr char kVendorName[] = "Vorn";
constexpr std::int32_t kWheelSelectorA = vst2::fourCC('s', 't', 'C', 'A');
constexpr std::int32_t kWheelSelectorB = vst2::fourCC('W', 'h', 'e', 'e');
}  // namespace

PlayerEngine::PlayerEngine(vst2::HostCallback host) : vst2::AudioEffectX(host, 1, kParameterCount) {
  // The members start zeroed (voices idle, cache empty, library closed,
  // counters and flags clear); the editor memory starts at 1.0 and -1.
  std::memset(programs.data(), 0, sizeof(ProgramData));
  programData = &programs[0];

  for (int pad = 0; pad < kPadCount; ++pad) assignSample(pad, -1, -1, -1);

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

  fileDialog = new FileDialog(*this);
  settingsStore = new SettingsStore(kSettingsKeyPath);
  settingsStore->readString(kContentPathSetting, contentPath, nullptr);

  PlayerEngine::setSampleRate(44100.0f);
  eventQueue.reset();
  clearVoices();
  resetControllers();
  tickRemaining = 0.0f;

  clearKitPads();

  curProgram = 0;
  programData = &programs[0];
  for (int i = 0; i < kParameterCount; ++i)
    PlayerEngine::setParameter(i, programData->parameters[i]);
}

PlayerEngine::~PlayerEngine() {
  // Each pad gives back its reference; the last one stops the entry's
  // voices and frees its frames.
  for (int pad = 0; pad < kPadCount; ++pad) releaseSample(programData->pads[pad]);
  delete[] library.indexData;
  library.indexData = nullptr;

  if (contentOpen == 1 && contentLocateCancelled == 0 && settingsStore)
    settingsStore->writeString(kContentPathSetting, contentPath);

  delete settingsStore;
  settingsStore = nullptr;
  delete fileDialog;
  fileDialog = nullptr;
}

void PlayerEngine::setSampleRate(float rate) {
  vst2::AudioEffectX::setSampleRate(rate);
  hostSampleRate = rate;
  playbackStep = 44100.0f / rate;
}

void PlayerEngine::resume() {
  clearVoices();
  if (contentOpen == 0) {
    locateContent();
    selectFirstSubcategory();
  }
  wantEvents(1);
}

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

// ---- PlayerPlugin ----

PlayerPlugin::PlayerPlugin(vst2::HostCallback host) : PlayerEngine(host) {
  // The editor joins here; until then the plug-in has none and says so by
  // leaving the has-editor flag clear.
}

PlayerPlugin::~PlayerPlugin() = default;

void PlayerPlugin::setParameter(vst2::int32 index, float value) {
  PlayerEngine::setParameter(index, value);
  if (editor) editor->setParameter(index, value);
}

void PlayerPlugin::setEditorCursor(int kind) { (void)kind; }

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
