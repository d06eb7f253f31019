// Stopping voices from the user-interface thread, always under the
// ProcessGuard: the audio thread is not running while these write.
#include "plugin/engine.h"

namespace korval {

namespace {
void silence(VoiceSlot& voice) noexcept {
  voice.state = VoiceState::Idle;
  voice.held = false;
  voice.sample = nullptr;
}
}  // namespace

void PlayerEngine::stopVoicesOfSample(const PadSource& key) noexcept {
  if (key.sampleRef.category == kNoSample) return;
  const SampleEntry* entry = findEntry(key);
  if (!entry) return;
  // Voices hold the entry, so the entry itself identifies them; comparing
  // frame pointers alone would also match every entry without frames.
  for (VoiceSlot& voice : voices)
    if (voice.state != VoiceState::Idle && voice.sample == entry) silence(voice);
}

void PlayerEngine::stopAllVoices() noexcept {
  for (VoiceSlot& voice : voices) silence(voice);
}

}  // namespace korval
