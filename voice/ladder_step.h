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

  explicit LadderCoefficients(const VoiceFilter& f) noexcept
      : feedback(f.feedback), k(f.k), p(f.p), noiseDepth(f.noiseDepth),
        mix(kLadderMixes[ladderMode(f)]) {}
};

// One linear congruential step of the engine's shared noise generator,
// mapped to -1 .. 1.0015.
inline float ladderNoise(std::uint32_t& seed) noexcept {
  seed = seed * 196314165u + 907633515u;
  return static_cast<float>(seed) * 4.66e-10f - 1.0f;
}

// Filters one sample with one channel's state and answers the chosen mode's
// output. Leaves the mode outputs of the record alone (see storeLadderModes).
inline float ladderStep(FilterChannelState& s, float x, const LadderCoefficients& c,
                        std::uint32_t& seed) noexcept {
  // The cubic term limits the feedback softly, so that high resonance rings
  // instead of running away.
  const float y4 = s.y4;
  const float u = x - c.feedback * (y4 - 0.01667f * (y4 * y4 * y4));
  const float m = 1.0f + ladderNoise(seed) * c.noiseDepth;
  const float kk = c.k * m;
  const float pp = c.p * m;
  const float y1 = (u + s.previousU) * pp - kk * s.y1;
  const float y2 = (y1 + s.previousY1) * pp - kk * s.y2;
  const float y3 = (y2 + s.previousY2) * pp - kk * s.y3;
  const float y4n = (y3 + s.previousY3) * pp - kk * y4;
  s.u = u;
  s.y1 = y1;
  s.y2 = y2;
  s.y3 = y3;
  s.y4 = y4n;
  s.previousU = u;
  s.previousY1 = y1;
  s.previousY2 = y2;
  s.previousY3 = y3;
  return c.mix.u * u + c.mix.y1 * y1 + c.mix.y2 * y2 + c.mix.y3 * y3 + c.mix.y4 * y4n;
}

// The eight mode outputs of the last sample, from the state it left.
inline void storeLadderModes(FilterChannelState& s) noexcept {
  s.modes[0] = s.y2;
  s.modes[1] = s.y4;
  s.modes[2] = s.u - s.y2;
  s.modes[3] = s.u - s.y4;
  s.modes[4] = 2.0f * (s.y4 - s.y2);
  s.modes[5] = s.u - s.y1 - s.y2 + s.y3;
  s.modes[6] = s.u + s.y3;
  s.modes[7] = s.u + s.y1;
}

}  // namespace korval
