// The per-sample step of the voice filter, shared by VoiceFilter's own
// operations and the filtered render kernels. It lives in a header so that
// the kernels can inline it on a local copy of the filter state: the state
// then stays in registers for a whole chunk instead of being reloaded from
// the voice record on every sample.
//
// Threads: audio thread only.
#pragma once

#include <cstdint>

#include "voice/voices.h"

namespace korval {

// The eight mode outputs are each a fixed mix of the feedback-corrected input
// and the four stage outputs; a mode is chosen by its row of weights. The
// weights are 0, ±1 and ±2 and are summed in the order u, y1, y2, y3, y4, so
// every mode comes out bit for bit as its own formula (u - y1 - y2 + y3,
// 2 (y4 - y2), ...) while the per-sample code holds no branch on the mode.
struct LadderMix {
  float u, y1, y2, y3, y4;
};

// Rows in the order 2 × type + slope: low 12/24, high 12/24, band 12/24,
// notch 12/24.
inline constexpr LadderMix kLadderMixes[8] = {
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},    // low 12db: y2
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},    // low 24db: y4
    {1.0f, 0.0f, -1.0f, 0.0f, 0.0f},   // high 12db: u - y2
    {1.0f, 0.0f, 0.0f, 0.0f, -1.0f},   // high 24db: u - y4
    {0.0f, 0.0f, -2.0f, 0.0f, 2.0f},   // band 12db: 2 (y4 - y2)
    {1.0f, -1.0f, -1.0f, 1.0f, 0.0f},  // band 24db: u - y1 - y2 + y3
    {1.0f, 0.0f, 0.0f, 1.0f, 0.0f},    // notch 12db: u + y3
    {1.0f, 1.0f, 0.0f, 0.0f, 0.0f},    // notch 24db: u + y1
};

inline int ladderMode(const VoiceFilter& f) noexcept {
  const int type = f.type < 0 ? 0 : (f.type > 3 ? 3 : f.type);
  const int slope = f.slope < 0 ? 0 : (f.slope > 1 ? 1 : f.slope);
  return 2 * type + slope;
}

// The coefficients one chunk of samples runs with (they change only at
// control rate).
struct LadderCoefficients {
  float feedback;
  float k;
  float p;
  float noiseDepth;
  LadderMix mix;

  LadderCoefficients() noexcept = default;
  explicit LadderCoefficients(const VoiceFilter& f) noexcept
      : feedback(f.feedback),
        k(f.k),
        p(f.p),
        noiseDepth(f.noiseDepth),
        mix(kLadderMixes[ladderMode(f)]) {}
};

// The filter's noise generator: one linear congruential step per value,
// the state mapped to -1 .. 1.0015. Each voice runs its own.
inline constexpr std::uint32_t kNoiseMultiplier = 196314165u;
inline constexpr std::uint32_t kNoiseIncrement = 907633515u;
inline constexpr float kNoiseScale = 4.66e-10f;

// The generator's state one step on.
constexpr std::uint32_t noiseStep(std::uint32_t seed) noexcept {
  return seed * kNoiseMultiplier + kNoiseIncrement;
}

// n steps of the generator as one: n steps of s -> s × a + c are one step
// of s -> s × multiplier + increment.
struct NoiseJump {
  std::uint32_t multiplier, increment;
  constexpr std::uint32_t after(std::uint32_t seed) const noexcept {
    return seed * multiplier + increment;
  }
};

constexpr NoiseJump noiseJump(std::uint32_t n) noexcept {
  NoiseJump total{1u, 0u};
  NoiseJump power{kNoiseMultiplier, kNoiseIncrement};  // 2^k steps
  while (n != 0) {
    if (n & 1u)
      total = {total.multiplier * power.multiplier,
               total.increment * power.multiplier + power.increment};
    power = {power.multiplier * power.multiplier,
             power.increment * power.multiplier + power.increment};
    n >>= 1;
  }
  return total;
}

// The generator's state after n draws from seed.
constexpr std::uint32_t noiseAfter(std::uint32_t seed, std::uint32_t n) noexcept {
  return noiseJump(n).after(seed);
}

// Each new voice's generator starts this many draws on from the one before
// (2^32 over the golden ratio): the voices' stretches of the sequence lie
// spread over the whole period, and any two voices of a song begin far
// apart in it.
inline constexpr NoiseJump kVoiceSeedJump = noiseJump(0x9E3779B9u);

__attribute__((always_inline)) inline float ladderNoise(std::uint32_t& seed) noexcept {
  seed = noiseStep(seed);
  return static_cast<float>(seed) * kNoiseScale - 1.0f;
}

// What one channel carries from sample to sample. The record's "previous"
// values always equal the stage outputs of the last sample, so the running
// state holds each once; fewer live values keep a stereo voice's two
// filters and its interpolation in registers together.
struct LadderState {
  float u, y1, y2, y3, y4;

  static LadderState of(const FilterChannelState& s) noexcept {
    return {s.previousU, s.previousY1, s.previousY2, s.previousY3, s.y4};
  }
  // Writes the state back with the eight mode outputs of the last sample.
  void storeInto(FilterChannelState& s) const noexcept {
    s.u = s.previousU = u;
    s.y1 = s.previousY1 = y1;
    s.y2 = s.previousY2 = y2;
    s.y3 = s.previousY3 = y3;
    s.y4 = y4;
    s.modes[0] = y2;
    s.modes[1] = y4;
    s.modes[2] = u - y2;
    s.modes[3] = u - y4;
    s.modes[4] = 2.0f * (y4 - y2);
    s.modes[5] = u - y1 - y2 + y3;
    s.modes[6] = u + y3;
    s.modes[7] = u + y1;
  }
};

// One sample through the stages for one channel (T = float), for the two
// channels of a stereo voice side by side (T = LadderLanes), or for the
// channels of several voices side by side, each lane with its own
// coefficients (voice/filter_lanes.h); kk and pp are the stage coefficients
// k and p times the sample's noisy factor. Sets out to the chosen mode's
// output. (Everything goes by reference: a register of eight lanes passed
// by value would be passed differently with and without AVX.)
template <typename T, typename Coefficients>
__attribute__((always_inline)) inline void ladderAdvanceScaled(T& su, T& sy1, T& sy2, T& sy3,
                                                               T& sy4, const T& x, const T& kk,
                                                               const T& pp, const Coefficients& c,
                                                               T& out) noexcept {
  // Each sample runs through a chain of dependent operations (the feedback,
  // then four stages); the terms that do not depend on the new input are
  // formed beside the chain, so that only one multiplication and one
  // addition per stage lie on it. The feedback's cubic term limits it
  // softly, so that high resonance rings instead of running away:
  //   u = x - feedback × (y4 - 0.01667 y4³)
  const T y4 = sy4;
  const T u = (x - c.feedback * y4) + (c.feedback * 0.01667f * y4) * (y4 * y4);
  // Stage n: yn = (input + previous input) × pp - kk × previous yn.
  const T y1 = u * pp + (su * pp - kk * sy1);
  const T y2 = y1 * pp + (sy1 * pp - kk * sy2);
  const T y3 = y2 * pp + (sy2 * pp - kk * sy3);
  const T y4n = y3 * pp + (sy3 * pp - kk * y4);
  su = u;
  sy1 = y1;
  sy2 = y2;
  sy3 = y3;
  sy4 = y4n;
  out = c.mix.u * u + c.mix.y1 * y1 + c.mix.y2 * y2 + c.mix.y3 * y3 + c.mix.y4 * y4n;
}

// The same with the noisy factor m itself.
template <typename T, typename Coefficients>
__attribute__((always_inline)) inline void ladderAdvance(T& su, T& sy1, T& sy2, T& sy3, T& sy4,
                                                         const T& x, const T& m,
                                                         const Coefficients& c, T& out) noexcept {
  const T kk = c.k * m;
  const T pp = c.p * m;
  ladderAdvanceScaled(su, sy1, sy2, sy3, sy4, x, kk, pp, c, out);
}

// Filters one sample and answers the chosen mode's output.
__attribute__((always_inline)) inline float ladderStep(LadderState& s, float x,
                                                       const LadderCoefficients& c,
                                                       std::uint32_t& seed) noexcept {
  const float m = 1.0f + ladderNoise(seed) * c.noiseDepth;
  float out;
  ladderAdvance(s.u, s.y1, s.y2, s.y3, s.y4, x, m, c, out);
  return out;
}

// A stereo voice runs its two channels through the same coefficients, so
// both channels' state fits in one register per value, the left channel in
// lane 0 and the right in lane 1 (lanes 2 and 3 idle). Every lane computes
// exactly what ladderStep computes for its channel; the pair is only a way
// to run both chains side by side without running out of registers.
using LadderLanes = float __attribute__((vector_size(16)));

struct LadderPairState {
  LadderLanes u, y1, y2, y3, y4;

  static LadderPairState of(const FilterChannelState& l, const FilterChannelState& r) noexcept {
    const LadderState a = LadderState::of(l);
    const LadderState b = LadderState::of(r);
    return {LadderLanes{a.u, b.u, 0.0f, 0.0f}, LadderLanes{a.y1, b.y1, 0.0f, 0.0f},
            LadderLanes{a.y2, b.y2, 0.0f, 0.0f}, LadderLanes{a.y3, b.y3, 0.0f, 0.0f},
            LadderLanes{a.y4, b.y4, 0.0f, 0.0f}};
  }
  LadderState lane(int i) const noexcept { return {u[i], y1[i], y2[i], y3[i], y4[i]}; }
  void storeInto(FilterChannelState& l, FilterChannelState& r) const noexcept {
    lane(0).storeInto(l);
    lane(1).storeInto(r);
  }
};

// Filters one stereo frame; the left sample draws its noise value first.
__attribute__((always_inline)) inline void ladderStepPair(LadderPairState& s, float& xL, float& xR,
                                                          const LadderCoefficients& c,
                                                          std::uint32_t& seed) noexcept {
  const float nL = ladderNoise(seed);
  const float nR = ladderNoise(seed);
  const LadderLanes m = 1.0f + LadderLanes{nL, nR, 0.0f, 0.0f} * c.noiseDepth;
  LadderLanes out;
  ladderAdvance(s.u, s.y1, s.y2, s.y3, s.y4, LadderLanes{xL, xR, 0.0f, 0.0f}, m, c, out);
  xL = out[0];
  xR = out[1];
}

}  // namespace korval
