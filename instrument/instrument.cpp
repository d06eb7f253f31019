#include "instrument/instrument.h"

#include <cstring>

#include "host/platform/file_selector.h"
#include "host/platform/settings_store.h"

namespace korval {

namespace {

// An instrument run without a host: edits go nowhere, and the user is asked
// for files through the system's dialog.
class StandaloneHost final : public InstrumentHost {
 public:
  void parameterEdited(std::int32_t, float) override {}
  void beginParameterEdit(std::int32_t) override {}
  void endParameterEdit(std::int32_t) override {}
  int chooseFile(char* path, const char* title, const char* filter, bool save) override {
    return runSystemFileDialog(path, kPathCapacity, title, filter, save, nullptr);
  }
  void preparing(bool) override {}
  void programChanged() noexcept override {}
};

InstrumentHost& standaloneHost() {
  static StandaloneHost host;
  return host;
}

}  // namespace

Instrument::Instrument(InstrumentHost* host) : host_(host ? host : &standaloneHost()) {
  // The components start empty (voices idle, cache empty, library closed,
  // counters and flags clear); the editor memory starts at 1.0 and -1.
  std::memset(programs_.data(), 0, sizeof(ProgramData));

  for (int pad = 0; pad < kPadCount; ++pad) pads_.assignSample(pad, -1, -1, -1);

  settingsStore_ = new SettingsStore(kSettingsKeyPath);
  char folder[kPathCapacity] = {};
  settingsStore_->readString(kContentPathSetting, folder, nullptr);
  library_.setFolder(folder);

  setSampleRate(44100.0f);
  eventQueue_.reset();
  clearVoices();
  resetControllers();
  tickRemaining_ = 0.0f;

  pads_.clearKitPads();

  for (int i = 0; i < kParameterCount; ++i) setParameter(i, loadParameter(program(), i));
}

Instrument::~Instrument() {
  // Each pad gives back its reference; the last one stops the entry's
  // voices and frees its frames.
  for (int pad = 0; pad < kPadCount; ++pad) cache_.release(program().pads[pad]);

  if (locator_.found() && !locator_.cancelled() && settingsStore_)
    settingsStore_->writeString(kContentPathSetting, library_.folder());

  delete settingsStore_;
  settingsStore_ = nullptr;
}

void Instrument::setSampleRate(float rate) {
  // Below the lowest rate audio is recorded at, a tick would be a frame or
  // two long and the amplitude glide per frame would overshoot; such a rate
  // (a host's mistake) is refused and the previous one kept.
  if (!(rate >= kMinimumSampleRate)) return;
  sampleRate_ = rate;
  playbackStep_ = 44100.0f / rate;
}

void Instrument::resume() {
  clearVoices();
  if (!locator_.found()) {
    locateContent();
    pads_.selectFirstSubcategory();
  }
}

void Instrument::preparing(bool busy) { host_->preparing(busy); }

}  // namespace korval
