// The pool's audio-thread bookkeeping: clearing, and handing each sounding
// voice to its kernel between the control ticks.
#include "voice/voices.h"

namespace korval {

void VoicePool::clear() noexcept {
  for (auto& v : voices_) v = VoiceSlot{};
}

void VoicePool::render(float** outputs, std::int32_t offset, std::int32_t count,
                       float playbackStep) noexcept {
  for (VoiceSlot& voice : voices_) {
    if (voice.state == VoiceState::Idle || voice.kernel == nullptr) continue;
    const SampleEntry* entry = voice.sample;
    if (entry == nullptr || entry->data == nullptr || entry->length < 1) continue;
    // Note-on keeps outputIndex on a pair inside the eight outputs.
    float** pair = outputs + voice.outputIndex;
    if (pair[0] == nullptr || pair[1] == nullptr) continue;
    voice.kernel(voice, pair, offset, count, playbackStep, noiseSeed_);
  }
}

}  // namespace korval
