// The pool's audio-thread bookkeeping: clearing, and handing the sounding
// voices to their kernels between the control ticks.
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval {

void VoicePool::clear() noexcept {
  for (auto& v : voices_) v = VoiceSlot{};
}

void VoicePool::render(float** outputs, std::int32_t offset, std::int32_t count,
                       float playbackStep) noexcept {
  // Filtered voices go through the lanes, several side by side; the sums
  // come out in slot order, as voice by voice.
  renderVoicePool(voices_.data(), kVoiceCount, outputs, offset, count, playbackStep);
}

}  // namespace korval
