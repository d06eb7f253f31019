// The once-per-millisecond update of every sounding voice: envelope, the
// amplitude the kernels glide to during the coming tick, and the filter's
// coefficients. Envelope times count ticks, so they do not depend on the
// host's rate or block size.
//
// Threads: audio thread, inside process, between a tick's event dispatch and
// its rendering.
#include <cmath>

#include "voice/amplitude_glide.h"
#include "voice/voices.h"

namespace korval {
namespace {

// Attack and release are read afresh every tick; a value outside 0..1 (or
// NaN) from the host would give a negative or endless envelope, so the
// times are read within the range the editor writes.
float timeAmount(float v) noexcept {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Ticks for an amount: 10 at 0, 1010 at 0.5, 8010 at 1 (controller at 1).
float stepFor(float amount, float controller) noexcept {
  return 1.0f / (amount * amount * amount * controller * 8000.0f + 10.0f);
}

}  // namespace

void VoicePool::update(const ProgramData& program, const ChannelControllers& cc) noexcept {
  for (VoiceSlot& v : voices_) {
    if (v.state == VoiceState::Idle) continue;
    const int ch = (v.channel >= 0 && v.channel < 16) ? v.channel : 0;
    const int pad = (v.pad >= 0 && v.pad < kPadCount) ? v.pad : 0;

    v.attackStep = stepFor(timeAmount(padParameter(program, pad, Attack)), cc.attack[ch]);
    v.releaseStep = stepFor(timeAmount(padParameter(program, pad, Release)), cc.release[ch]);

    switch (v.state) {
      case VoiceState::Attack:
        v.phase += v.attackStep;
        if (v.phase >= 1.0f) {
          v.phase = 0.0f;
          v.state = VoiceState::Sustain;
          v.envelope = v.volume;
        } else {
          v.envelope = v.phase * v.volume;
        }
        break;
      case VoiceState::Sustain:
        v.envelope = v.volume;
        break;
      case VoiceState::Release:
        v.phase += v.releaseStep;
        if (v.phase >= 1.0f) {
          v.state = VoiceState::Idle;
          v.held = false;
          v.sample = nullptr;
          v.envelope = 0.0f;
        } else {
          v.envelope = (1.0f - v.phase) * v.releaseLevel;
        }
        break;
      case VoiceState::Idle:
        break;
    }

    const float volume = cc.volume[ch];
    const float expression = cc.expression[ch];
    const float expression2 = expression * expression;
    const float target =
        amplitudeCurve(v.envelope) * (volume * volume) * (expression2 * expression2) * v.velocity;
    // Damaged voice fields must not reach the kernels as NaN or infinity.
    v.targetAmplitude = std::isfinite(target) ? target : 0.0f;
    startTickGlide(v);

    if (v.filterOn) {
      const float c = cc.cutoff[ch] * padParameter(program, pad, Cutoff);
      v.filter.setCutoff(c * c * c * 22050.0f);
      const float r = cc.resonance[ch] * padParameter(program, pad, Resonance);
      v.filter.setResonance(r);
      v.filter.setNoiseAmount(r * 0.3f);
    }
  }
}

}  // namespace korval
