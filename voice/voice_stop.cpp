// Stopping voices from the user-interface thread, always under the
// ProcessGuard: the audio thread is not running while these write.
#include "voice/voices.h"

namespace korval {

namespace {
void silence(VoiceSlot& voice) noexcept {
  voice.state = VoiceState::Idle;
  voice.held = false;
  voice.sample = nullptr;
}
}  // namespace

void VoicePool::stopVoicesOf(const SampleEntry& entry) noexcept {
  // Voices hold the entry, so the entry itself identifies them; comparing
  // frame pointers alone would also match every entry without frames.
  for (VoiceSlot& voice : voices_)
    if (voice.state != VoiceState::Idle && voice.sample == &entry) silence(voice);
}

void VoicePool::stopHeldVoicesOfPad(std::int32_t pad) noexcept {
  for (VoiceSlot& voice : voices_)
    if (voice.held && voice.pad == pad) silence(voice);
}

void VoicePool::stopAll() noexcept {
  for (VoiceSlot& voice : voices_) silence(voice);
}

}  // namespace korval
