// The kernel set for processors with AVX2 and fused multiply-add, which
// shorten the filter's per-sample chain by about a quarter: the kernel
// template instantiated for that instruction set, one function at a time
// (the rest of the library stays portable, so it loads on any processor).
// A voice's output differs from the portable set's only in the last bits
// of rounding.
#include "voice/kernel_sets.h"
#include "voice/kernel_template.h"

namespace korval::kernels {
namespace {

// As in the portable set: the settled run first, the chunked code a call
// of its own.
template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((target("avx2,fma"), noinline)) void wideChunked(VoiceSlot& voice, float** outputs,
                                                               std::int32_t offset,
                                                               std::int32_t count,
                                                               float playbackStep,
                                                               std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered, false, true>(voice, outputs, offset, count,
                                                                 playbackStep, noiseSeed);
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((target("avx2,fma"))) void wideKernel(VoiceSlot& voice, float** outputs,
                                                    std::int32_t offset, std::int32_t count,
                                                    float playbackStep,
                                                    std::uint32_t& noiseSeed) noexcept {
  if constexpr (!Resampled && !Filtered) {
    if (renderSettledRun<Reverse, Stereo>(voice, outputs, offset, count)) return;
    wideChunked<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                      noiseSeed);
  } else {
    renderVoice<Reverse, Stereo, Resampled, Filtered, false, true>(voice, outputs, offset, count,
                                                                   playbackStep, noiseSeed);
  }
}

template <bool Reverse, bool Stereo, bool Resampled>
__attribute__((target("avx2,fma"))) std::int32_t wideGather(VoiceSlot& voice, float* const* inputs,
                                                            std::int32_t count,
                                                            float playbackStep) noexcept {
  float* channels[2] = {inputs[0], inputs[1]};
  std::uint32_t untouched = 0;
  return renderVoice<Reverse, Stereo, Resampled, true, true, true>(voice, channels, 0, count,
                                                                   playbackStep, untouched);
}

}  // namespace

const RenderKernel kWideKernels[kRenderKernelCount] = KORVAL_KERNEL_SET(wideKernel);
const GatherKernel kWideGathers[8] = KORVAL_GATHER_SET(wideGather);

}  // namespace korval::kernels
