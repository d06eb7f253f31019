// The offline time-stretching and pitch-shifting component behind sample
// preparation, built on the Rubber Band Library. The caller owns a state
// block and a set of work buffers and drives the job in passes; the
// stretcher says after each pass which input span it needs next, so it may
// read the material more than once (it studies the whole sample before it
// stretches it).
//
// Threads: user-interface thread only; a job may take seconds and may start
// worker threads of the library for its duration.
#pragma once

#include <cstdint>

namespace korval {

struct TimeStretcher {
  // Floats in each of the caller's work buffers; neither the input span a
  // pass asks for nor the output it leaves ever exceeds this.
  static constexpr std::int32_t kBufferFrames = 8192;
  static constexpr int kMaxChannels = 8;

  // mode values: the standard engine (every pad's setting after
  // assignment) and the multi-band, higher-quality one.
  static constexpr std::int32_t kModeStandard = 1;
  static constexpr std::int32_t kModeMultiBand = 3;

  // Bytes of the state block of one job. The caller allocates it and fills
  // it with zeros before the first pass, calls releaseState after the last
  // (or when it stops early), then frees it.
  static std::int32_t stateSize() noexcept;

  // Output frames that come before the output of input frame 0; the caller
  // drops them. The stretcher drops its own lead-in, so this is 0 for every
  // setting, but callers must not rely on that.
  static std::int32_t latency(double timeRatio, double pitchFactor, double formantFactor,
                              std::int32_t mode, float sampleRate) noexcept;

  // Optional, before the first pass: the number of input frames of the
  // material. With it the stretcher studies the whole material first and
  // the output has exactly round(totalInputFrames × timeRatio) frames of
  // sound, followed by silence for as many further passes as the caller
  // makes. Without it the material is streamed in one go and its end is
  // only known to the caller (the output then runs on through the zeros the
  // caller passes beyond the end).
  static void begin(void* state, std::int32_t totalInputFrames) noexcept;

  // One pass, in place. On entry each of the first `channels` buffers holds
  // inCount input frames beginning at absolute input frame inPos (zeros
  // beyond the end of the material). On return the first r floats of each
  // buffer hold this pass's output frames (the same r for every channel,
  // within -1.0 .. 0.9999) and inPos/inCount name the input span the next
  // pass needs (inCount may be 0: the next pass only collects output).
  // r = -1: nothing was done (bad arguments, a span other than the one
  // asked for, or the library failed); the job cannot go on.
  //
  // timeRatio >= 0.1; pitchFactor and formantFactor are limited to
  // 0.25 .. 4. formantFactor other than 1 keeps the formants in place.
  // The settings of the first pass hold for the whole job.
  static std::int32_t process(double timeRatio, double pitchFactor, double formantFactor,
                              std::int32_t mode, float sampleRate, std::int32_t channels,
                              std::int32_t startOffset, std::int32_t& inPos, std::int32_t& inCount,
                              float* const buffers[kMaxChannels], void* state) noexcept;

  // Frees what the job holds inside the state block. Safe on a zero-filled
  // block that never saw a pass, and when called twice.
  static void releaseState(void* state) noexcept;
};

}  // namespace korval
