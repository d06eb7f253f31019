// Voice engine: the 48 voices, their resonant filter, the control-rate
// update and the sixteen render kernels.
//
// Threads: everything here runs on the audio thread inside process, except
// stopVoicesOfSample and stopAllVoices, which the user-interface thread
// calls while it holds the ProcessGuard.
#pragma once

#include <cstdint>

#include "content/library.h"

namespace korval {

constexpr int kVoiceCount = 48;

enum class VoiceState : std::int32_t {
  Idle = 0,
  Release = 1,
  Sustain = 2,
  Attack = 3,
};

struct FilterChannelState {
  float y1, y2, y3, y4;
  float u;
  float previousU, previousY1, previousY2, previousY3;
  float modes[8];
};

// Four one-pole stages with resonant feedback, mixed into low, high, band
// and notch at two slopes; the coefficients wobble per sample by a noise
// amount that grows with the resonance.
struct VoiceFilter {
  float sampleRate;
  float fc;
  float cutoff;
  float resonanceScale;
  float resonance;
  float noiseAmount;
  std::int32_t type;
  std::int32_t slope;
  float feedback;
  float k;
  float p;
  float noiseDepth;
  std::int32_t channels;
  FilterChannelState state[2];

  // control rate, audio thread.
  void setCutoff(float hz) noexcept;
  void setResonance(float r) noexcept;
  void setNoiseAmount(float n) noexcept;
  // audio thread, per sample; draws from the engine's shared noise generator.
  void filterSample(float& x, std::uint32_t& noiseSeed) noexcept;
  void filterSamplePair(float& xL, float& xR, std::uint32_t& noiseSeed) noexcept;
};

constexpr std::uint32_t kNoiseSeedStart = 22222;

// Envelope value (0..1) to amplitude, g / (4 - 3g): 0.5 gives 0.2.
float amplitudeCurve(float g) noexcept;

struct VoiceSlot;

// Renders count frames of a voice from offset into its output pair
// (outputs[0], outputs[1]), adding to what the buffers hold.
using RenderKernel = void (*)(VoiceSlot& voice, float** outputs, std::int32_t offset,
                              std::int32_t count, float playbackStep,
                              std::uint32_t& noiseSeed) noexcept;

struct VoiceSlot {
  std::int32_t channel;
  std::int32_t pad;
  std::int32_t note;
  float velocity;
  float attackStep;
  float releaseStep;
  float volume;
  float envelope;
  float phase;
  float releaseLevel;
  VoiceState state;
  bool held;
  float targetAmplitude;
  float amplitude;
  SampleEntry* sample;
  double position;
  float sampleEnd;
  float sampleStart;
  float loopEnd;
  float loopStart;
  bool oneShot;
  std::int32_t outputIndex;
  bool filterOn;
  VoiceFilter filter;
  RenderKernel kernel;
};

}  // namespace korval
