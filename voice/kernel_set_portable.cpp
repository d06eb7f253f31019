// The kernel set for any x86 processor with SSE2: the kernel template
// instantiated for the base instruction set.
#include "voice/kernel_sets.h"
#include "voice/kernel_template.h"

namespace korval::kernels {
namespace {

// A direct kernel without a filter first tries the settled run; the chunked
// code behind it is a call of its own, so that the run does not set up the
// chunked code's frame.
template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((noinline)) void portableChunked(VoiceSlot& voice, float** outputs,
                                               std::int32_t offset, std::int32_t count,
                                               float playbackStep,
                                               std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                    noiseSeed);
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
void portableKernel(VoiceSlot& voice, float** outputs, std::int32_t offset, std::int32_t count,
                    float playbackStep, std::uint32_t& noiseSeed) noexcept {
  if constexpr (!Resampled && !Filtered) {
    if (renderSettledRun<Reverse, Stereo>(voice, outputs, offset, count)) return;
    portableChunked<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count,
                                                          playbackStep, noiseSeed);
  } else {
    renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                      noiseSeed);
  }
}

template <bool Reverse, bool Stereo, bool Resampled>
std::int32_t portableGather(VoiceSlot& voice, float* const* inputs, std::int32_t count,
                            float playbackStep) noexcept {
  float* channels[2] = {inputs[0], inputs[1]};
  std::uint32_t untouched = 0;
  return renderVoice<Reverse, Stereo, Resampled, true, true>(voice, channels, 0, count,
                                                             playbackStep, untouched);
}

}  // namespace

const RenderKernel kPortableKernels[kRenderKernelCount] = KORVAL_KERNEL_SET(portableKernel);
const GatherKernel kPortableGathers[8] = KORVAL_GATHER_SET(portableGather);

}  // namespace korval::kernels
