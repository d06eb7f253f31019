// The voice filter's control-rate operations and its single-sample entry
// points. The kernels run the same step through voice/ladder_step.h.
#include "voice/ladder_step.h"
#include "voice/voices.h"

namespace korval {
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
