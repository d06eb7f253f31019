// The sixteen render kernels: one per combination of direction (forward,
// reverse), channels (mono, stereo sample), rate (frame by frame, or
// resampled by cubic interpolation) and filter (off, on). Note-on picks one
// per voice, so the per-frame code never asks any of these questions; the
// voice keeps its index, which picks the kernel from the set the processor
// runs.
//
// Inside: kernel_template.h is the one kernel over the four features, built
// from kernel_primitives.h (and kernel_primitives_wide.h for AVX2);
// kernel_set_portable.cpp and kernel_set_wide.cpp instantiate it for each
// instruction set, and kernel_choice.cpp picks the set the processor runs.
//
// Threads: audio thread only; the kernels never allocate and never block.
#pragma once

#include <cstdint>

#include "voice/voices.h"

namespace korval {

// Renders count frames of a voice from offset into its output pair
// (outputs[0], outputs[1]), adding to what the buffers hold; a filtered
// kernel draws its noise from noiseSeed (the pool passes the voice's own).
using RenderKernel = void (*)(VoiceSlot& voice, float** outputs, std::int32_t offset,
                              std::int32_t count, float playbackStep,
                              std::uint32_t& noiseSeed) noexcept;

// The kernel with exactly these features.
constexpr RenderKernelIndex chooseKernel(bool reverse, bool stereo, bool resampled,
                                         bool filtered) noexcept {
  return static_cast<RenderKernelIndex>((reverse ? 1 : 0) | (stereo ? 2 : 0) | (resampled ? 4 : 0) |
                                        (filtered ? 8 : 0));
}

// The two compiled sets, each indexed by RenderKernelIndex: the portable
// one and the one for processors with AVX2 and fused multiply-add (only to
// be called where the processor has both).
const RenderKernel* renderKernelSet(bool wide) noexcept;

// Whether this processor runs the wide set.
bool wideKernelSetActive() noexcept;

// The kernel of that index in the set this processor runs.
RenderKernel renderKernel(RenderKernelIndex index) noexcept;

// The first half of a filtered kernel, for the filter lanes: renders up to
// count frames of the voice as the filtered kernel would, but writes each
// frame's amplified input to the filter into channels[0] (and channels[1]
// for a stereo voice) instead of filtering it, and leaves the voice's
// filter alone. Frame j goes to channels[c][j × kGatherStride]: the
// channels of a group lie side by side, a frame to a row, as the filter
// lanes read them. Answers the frames rendered: count, or fewer where a
// one-shot voice ends.
inline constexpr std::int32_t kGatherStride = 24;
using GatherKernel = std::int32_t (*)(VoiceSlot& voice, float* const* channels, std::int32_t count,
                                      float playbackStep) noexcept;

// The eight, indexed by reverse + 2 × stereo + 4 × resampled, of one set.
const GatherKernel* gatherKernelSet(bool wide) noexcept;

// Renders count frames from offset for every sounding voice of the pool, in
// slot order, each into its output pair; voices without frames or without
// an output pair are skipped. A filtered voice draws its noise from its own
// generator, so what it renders does not depend on the other voices, nor on
// how the work is grouped.
void renderVoicePool(VoiceSlot* voices, std::int32_t voiceCount, float** outputs,
                     std::int32_t offset, std::int32_t count, float playbackStep) noexcept;

// The same with the kernels and filter lanes of the given set (the wide
// one only where the processor runs it), for comparing the two.
void renderVoicePoolWith(bool wide, VoiceSlot* voices, std::int32_t voiceCount, float** outputs,
                         std::int32_t offset, std::int32_t count, float playbackStep) noexcept;

}  // namespace korval
