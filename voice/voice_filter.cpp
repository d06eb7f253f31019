// The voice filter's control-rate operations and its single-sample entry
// points. The kernels run the same step through voice/ladder_step.h.
#include "voice/ladder_step.h"
#include "voice/voices.h"

namespace korval {
namespace {

constexpr float kNyquist = 22050.0f;

// Clamps to lo..hi; a NaN lands on lo, so a hostile value can never reach
// the coefficients.
float clampOrLow(float v, float lo, float hi) noexcept {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

// The coefficient noise grows with the resonance and falls off towards the
// top of the range, where the stages are close to their limit anyway.
float noiseDepthFor(const VoiceFilter& f) noexcept {
  const float fc = f.fc;
  return (0.99f * fc + 0.01f - 1.1f * fc * fc * fc) * (f.resonance + 1.0f) * 0.5f * f.noiseAmount *
         0.5f;
}

}  // namespace

void VoiceFilter::setCutoff(float hz) noexcept {
  // The coefficients follow the rate the voice renders at, so a cutoff
  // sounds the same at every host rate. A record that never went through
  // note-on has no rate yet; it gets 44.1 kHz. Below 44.1 kHz the cutoff
  // stops at the rate's own Nyquist frequency, where the headroom term
  // still keeps the feedback positive.
  const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
  const float nyquist = rate * 0.5f;
  cutoff = clampOrLow(hz, 0.0f, nyquist < kNyquist ? nyquist : kNyquist);
  const float f = cutoff * 2.0f / rate;
  const float headroom = 1.7f - f;
  resonanceScale = 0.66f * (headroom * headroom * headroom);
  feedback = resonanceScale * resonance;
  // The tuning of the four-pole ladder approximation: fc in 0..0.907 keeps
  // the stages stable up to the top of the range.
  fc = f * 39998.7f / 44100.0f;
  if (!(fc <= 0.907f)) fc = 0.907f;
  k = 3.6f * fc - 1.6f * fc * fc - 1.0f;
  p = (k + 1.0f) * 0.5f;
  noiseDepth = noiseDepthFor(*this);
}

void VoiceFilter::setResonance(float r) noexcept {
  resonance = clampOrLow(r, 0.0f, 1.0f);
  feedback = resonanceScale * resonance;
  noiseDepth = noiseDepthFor(*this);
}

void VoiceFilter::setNoiseAmount(float n) noexcept {
  noiseAmount = clampOrLow(n, 0.0f, 1.0f);
  noiseDepth = noiseDepthFor(*this);
}

void VoiceFilter::filterSample(float& x, std::uint32_t& noiseSeed) noexcept {
  const LadderCoefficients c(*this);
  LadderState s = LadderState::of(state[0]);
  x = ladderStep(s, x, c, noiseSeed);
  s.storeInto(state[0]);
}

void VoiceFilter::filterSamplePair(float& xL, float& xR, std::uint32_t& noiseSeed) noexcept {
  const LadderCoefficients c(*this);
  LadderState left = LadderState::of(state[0]);
  LadderState right = LadderState::of(state[1]);
  xL = ladderStep(left, xL, c, noiseSeed);
  xR = ladderStep(right, xR, c, noiseSeed);
  left.storeInto(state[0]);
  right.storeInto(state[1]);
}

}  // namespace korval
