// Voice engine: the voice pool (48 voices, note-on and note-off, the
// control-rate update), the voices' resonant filter and the sixteen render
// kernels. A voice reads the pad's parameters from the program record and
// its frames from a sample cache entry; nothing here knows the plug-in.
//
// Threads: everything here runs on the audio thread inside process, except
// the VoiceStopper operations, which the user-interface thread calls while
// it holds the ProcessGuard.
#pragma once

#include <array>
#include <cstdint>

#include "content/sample_cache.h"
#include "program/parameter_table.h"
#include "program/program_data.h"

namespace korval {

constexpr int kVoiceCount = 48;

// Controller values per MIDI channel for CC 7, 11, 74, 71, 73, 72.
struct ChannelControllers {
  float volume[16];
  float expression[16];
  float cutoff[16];
  float resonance[16];
  float attack[16];
  float release[16];
};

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

  // control rate, audio thread (inline: the engine sets all three for every
  // voice on every control tick).
  void setCutoff(float hz) noexcept;
  void setResonance(float r) noexcept;
  void setNoiseAmount(float n) noexcept;
  // audio thread, per sample; draws from the generator given (the voice's own).
  void filterSample(float& x, std::uint32_t& noiseSeed) noexcept;
  void filterSamplePair(float& xL, float& xR, std::uint32_t& noiseSeed) noexcept;
};

namespace filter_detail {

inline constexpr float kNyquist = 22050.0f;

// Clamps to lo..hi; a NaN lands on lo, so a hostile value can never reach
// the coefficients.
inline float clampOrLow(float v, float lo, float hi) noexcept {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

// The coefficient noise grows with the resonance and falls off towards the
// top of the range, where the stages are close to their limit anyway.
inline float noiseDepthFor(const VoiceFilter& f) noexcept {
  const float fc = f.fc;
  return (0.99f * fc + 0.01f - 1.1f * fc * fc * fc) * (f.resonance + 1.0f) * 0.5f * f.noiseAmount *
         0.5f;
}

}  // namespace filter_detail

inline void VoiceFilter::setCutoff(float hz) noexcept {
  // The coefficients follow the rate the voice renders at, so a cutoff
  // sounds the same at every host rate. A record that never went through
  // note-on has no rate yet; it gets 44.1 kHz. Below 44.1 kHz the cutoff
  // stops at the rate's own Nyquist frequency, where the headroom term
  // still keeps the feedback positive.
  const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
  const float nyquist = rate * 0.5f;
  cutoff = filter_detail::clampOrLow(
      hz, 0.0f, nyquist < filter_detail::kNyquist ? nyquist : filter_detail::kNyquist);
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
  noiseDepth = filter_detail::noiseDepthFor(*this);
}

inline void VoiceFilter::setResonance(float r) noexcept {
  resonance = filter_detail::clampOrLow(r, 0.0f, 1.0f);
  feedback = resonanceScale * resonance;
  noiseDepth = filter_detail::noiseDepthFor(*this);
}

inline void VoiceFilter::setNoiseAmount(float n) noexcept {
  noiseAmount = filter_detail::clampOrLow(n, 0.0f, 1.0f);
  noiseDepth = filter_detail::noiseDepthFor(*this);
}

constexpr std::uint32_t kNoiseSeedStart = 22222;

// The sixteen render kernels by their place in a kernel set: reverse + 2 ×
// stereo + 4 × resampled + 8 × filtered. A voice holds the one note-on
// chose for it.
enum RenderKernelIndex : std::uint8_t {
  renderForwardMonoDirect,
  renderReverseMonoDirect,
  renderForwardStereoDirect,
  renderReverseStereoDirect,
  renderForwardMonoResampled,
  renderReverseMonoResampled,
  renderForwardStereoResampled,
  renderReverseStereoResampled,
  renderForwardMonoDirectFiltered,
  renderReverseMonoDirectFiltered,
  renderForwardStereoDirectFiltered,
  renderReverseStereoDirectFiltered,
  renderForwardMonoResampledFiltered,
  renderReverseMonoResampledFiltered,
  renderForwardStereoResampledFiltered,
  renderReverseStereoResampledFiltered,
};
inline constexpr int kRenderKernelCount = 16;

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
  // The amplitude's distance from the target it glides to (glideTarget),
  // kept exactly from one render call to the next (voice/amplitude_glide.h).
  float glide;
  float glideTarget;
  const SampleEntry* sample;
  double position;
  float sampleEnd;
  float sampleStart;
  float loopEnd;
  float loopStart;
  bool oneShot;
  std::int32_t outputIndex;
  bool filterOn;
  VoiceFilter filter;
  RenderKernelIndex kernel;
  // The voice's own noise generator, which its filter draws from: a voice's
  // noise does not depend on which other voices sound, nor on how its run
  // is cut into render calls. Note-on seeds it from the pool's generator.
  std::uint32_t noiseSeed;
};

class VoicePool final : public VoiceStopper {
 public:
  // audio thread: never blocks, never allocates (all of these).
  // Every voice idle.
  void clear() noexcept;
  // A voice for the pad of note, playing the entry samples has for the
  // pad's record (none starts without one). hostRate picks the resampled
  // kernels for a sample of another rate.
  void noteOn(std::int32_t channel, std::int32_t note, float velocity, const ProgramData& program,
              const SampleLookup& samples, float hostRate) noexcept;
  void noteOff(std::int32_t note) noexcept;
  // The voice a new note takes: the first not held, or a quieter one.
  VoiceSlot& allocate() noexcept;
  // Once per control tick.
  void update(const ProgramData& program, const ChannelControllers& controllers) noexcept;
  // Every sounding voice adds count frames from offset into its pair.
  void render(float** outputs, std::int32_t offset, std::int32_t count,
              float playbackStep) noexcept;

  // user-interface thread, under the guard.
  void stopVoicesOf(const SampleEntry& entry) noexcept override;
  void stopHeldVoicesOfPad(std::int32_t pad) noexcept override;
  void stopAll() noexcept;

  // Queries.
  const VoiceSlot& voice(int index) const noexcept {
    return voices_[static_cast<std::size_t>(index)];
  }
  const std::array<VoiceSlot, kVoiceCount>& voices() const noexcept { return voices_; }

 private:
  std::array<VoiceSlot, kVoiceCount> voices_{};
  // Moves on by a fixed jump at every note-on, and seeds the new voice.
  std::uint32_t noiseSeed_ = kNoiseSeedStart;
};

}  // namespace korval
