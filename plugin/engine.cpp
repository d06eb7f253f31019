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
  // The components start empty (voices idle, cache empty, library closed,
  // counters and flags clear); the editor memory starts at 1.0 and -1.
  std::memset(programs_.data(), 0, sizeof(ProgramData));

  for (int pad = 0; pad < kPadCount; ++pad) pads_.assignSample(pad, -1, -1, -1);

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

  fileDialog_ = new FileDialog(*this);
  settingsStore_ = new SettingsStore(kSettingsKeyPath);
  char folder[kPathCapacity] = {};
  settingsStore_->readString(kContentPathSetting, folder, nullptr);
  library_.setFolder(folder);

  PlayerEngine::setSampleRate(44100.0f);
  eventQueue_.reset();
  clearVoices();
  resetControllers();
  tickRemaining_ = 0.0f;

  pads_.clearKitPads();

  curProgram = 0;
  for (int i = 0; i < kParameterCount; ++i)
    PlayerEngine::setParameter(i, loadParameter(program(), i));
}

PlayerEngine::~PlayerEngine() {
  // Each pad gives back its reference; the last one stops the entry's
  // voices and frees its frames.
  for (int pad = 0; pad < kPadCount; ++pad) cache_.release(program().pads[pad]);

  if (locator_.found() && !locator_.cancelled() && settingsStore_)
    settingsStore_->writeString(kContentPathSetting, library_.folder());

  delete settingsStore_;
  settingsStore_ = nullptr;
  delete fileDialog_;
  fileDialog_ = nullptr;
}

void PlayerEngine::setSampleRate(float rate) {
  // Below the lowest rate audio is recorded at, a tick would be a frame or
  // two long and the amplitude glide per frame would overshoot; such a rate
  // (a host's mistake) is refused and the previous one kept.
  if (!(rate >= kMinimumSampleRate)) return;
  vst2::AudioEffectX::setSampleRate(rate);
  hostSampleRate_ = rate;
  playbackStep_ = 44100.0f / rate;
}

void PlayerEngine::resume() {
  clearVoices();
  if (!locator_.found()) {
    locateContent();
    pads_.selectFirstSubcategory();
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

void PlayerEngine::preparing(bool busy) { setEditorCursor(busy ? 1 : 0); }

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
