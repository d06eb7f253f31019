// One stretch of a tick for every sounding voice, in slot order.
#include "voice/render_kernels.h"

namespace korval {

void renderVoicePool(VoiceSlot* voices, std::int32_t voiceCount, float** outputs,
                     std::int32_t offset, std::int32_t count, float playbackStep,
                     std::uint32_t& noiseSeed) noexcept {
  for (std::int32_t i = 0; i < voiceCount; ++i) {
    VoiceSlot& voice = voices[i];
    if (voice.state == VoiceState::Idle || voice.kernel == nullptr) continue;
    const SampleEntry* entry = voice.sample;
    if (entry == nullptr || entry->data == nullptr || entry->length < 1) continue;
    // Note-on keeps outputIndex on a pair inside the eight outputs.
    float** pair = outputs + voice.outputIndex;
    if (pair[0] == nullptr || pair[1] == nullptr) continue;
    voice.kernel(voice, pair, offset, count, playbackStep, noiseSeed);
  }
}

}  // namespace korval
