// The amplitude glide a voice carries from one render call to the next.
//
// The kernels move the amplitude towards its target by a fixed share of
// the distance per frame, and carry the distance itself from frame to
// frame. A voice keeps that distance (with the target it was measured
// from) between calls, so a run rendered in several calls glides exactly
// as in one. The distance is dropped once it has shrunk to a tiny share of
// the target, at the control tick only: where a host's block cuts a tick in
// two has no say in which frame the glide arrives on.
//
// Threads: audio thread only.
#pragma once

#include <cmath>

#include "voice/voices.h"

namespace korval {

// Below this the smoothed amplitude would decay into denormal numbers.
inline constexpr float kAmplitudeFloor = 1e-18f;
// A glide whose distance is below this share of its target has arrived: the
// amplitude is then the target itself (a difference of 2^-20, -120 dB, is
// far below anything audible). The share must lie above a few units in the
// last place of the target: rounded toward zero, as the audio path rounds,
// target + distance stays one unit below the target for as long as a
// negative distance is not exactly zero, so a smaller share would never
// catch it and the glide would run on every frame for good.
inline constexpr float kSettledShare = 0x1p-20f;

// The target the kernels glide to: the voice's, held at the floor.
inline float glideTargetOf(const VoiceSlot& voice) noexcept {
  return voice.targetAmplitude > kAmplitudeFloor ? voice.targetAmplitude : kAmplitudeFloor;
}

// The distance from target a call starts with: the one the last call left,
// where nothing has changed the voice's amplitude or target since; else the
// amplitude's own distance, dropped if it has arrived (a voice set up by
// hand, or a damaged one).
inline float glideAtStart(const VoiceSlot& voice, float target) noexcept {
  if (voice.glideTarget == target && voice.amplitude == target + voice.glide) return voice.glide;
  const float distance = voice.amplitude - target;
  return std::fabs(distance) < target * kSettledShare ? 0.0f : distance;
}

// What a call leaves for the next.
inline void keepGlide(VoiceSlot& voice, float target, float distance) noexcept {
  voice.amplitude = target + distance;
  voice.glide = distance;
  voice.glideTarget = target;
}

// Once per control tick, after the new target is set: the glide goes on
// from the amplitude reached towards the new target, and is dropped if it
// has arrived.
inline void startTickGlide(VoiceSlot& voice) noexcept {
  const float target = glideTargetOf(voice);
  float distance = voice.amplitude - target;
  if (!(std::fabs(distance) >= target * kSettledShare)) distance = 0.0f;
  keepGlide(voice, target, distance);
}

}  // namespace korval
