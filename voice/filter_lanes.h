// Filter lanes: the ladders of several filter channels run side by side in
// the lanes of one register, four with SSE and eight with AVX2. A filter's
// chain of dependent operations leaves the processor waiting on every
// sample; channels of different voices do not depend on each other, so a
// register of them costs about what one costs alone.
//
// Each lane does exactly the arithmetic one channel does on its own (the
// ladder step of voice/ladder_step.h, with that channel's coefficients),
// and draws its noise from its own place in its voice's generator's
// sequence (the two channels of a stereo voice take turns). In the
// portable set the result is therefore the one-voice filter's, bit for
// bit.
//
// Threads: audio thread only; never allocates, never blocks.
#pragma once

#include <cstdint>

#include "voice/ladder_step.h"
#include "voice/voices.h"

namespace korval {

// One channel's run: its samples pass through the ladder in place, from
// its state, which then holds the state after the last sample.
struct FilterLaneJob {
  FilterChannelState* state;
  LadderCoefficients coefficients;
  // Sample j lies at samples[j × sampleStride]. Channels whose samples lie
  // side by side (a channel's first sample right after the one before's,
  // and the same stride) fill a register straight from memory; others are
  // copied in and out.
  float* samples;
  std::int32_t sampleStride;
  // The generator's state before this channel's first draw, and the draws
  // from one of its samples to the next (the voice's channels take turns).
  std::uint32_t seed;
  std::uint32_t drawStride;
};

// The most lanes one register holds (AVX2).
inline constexpr int kMaxFilterLanes = 8;

// The lanes per register of the set: 4 for the portable one, 8 for the one
// for processors with AVX2 and fused multiply-add (only to be used where
// the processor has both).
int filterLaneWidth(bool wide) noexcept;

// Runs frames samples of every job, a register of jobs at a time; a last
// register that is not full runs with idle lanes.
void runFilterLanes(FilterLaneJob* jobs, int jobCount, std::int32_t frames, bool wide) noexcept;

}  // namespace korval
