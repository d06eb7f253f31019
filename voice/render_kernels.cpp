// The render kernels: one template over the four features, instantiated
// under the sixteen names.
//
// A call renders in chunks that end exactly where the position passes the
// sample's edge or the loop's end, so the per-frame loops carry no boundary
// test; all wrapping happens between chunks. Everything the loops touch is
// copied into locals first (position, amplitude, filter state), so the
// compiler keeps it in registers while it writes the output buffers.
#include "voice/render_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "voice/ladder_step.h"

namespace korval {
namespace {

// Everything a kernel runs per frame is inlined into it, so that each of the
// two kernel sets below is compiled in one piece for its own instruction set.
#define KORVAL_ALWAYS_INLINE inline __attribute__((always_inline))

constexpr float kFrameScale = 1.0f / 32768.0f;
// Below this the smoothed amplitude would decay into denormal numbers.
constexpr float kAmplitudeFloor = 1e-18f;

// Whole output frames needed to cover distance at step, rounded up. A
// distance too large for the chunk arithmetic counts as "not in this call".
KORVAL_ALWAYS_INLINE std::int32_t framesTo(double distance, double step) noexcept {
  const double d = distance / step;
  if (!(d > -1e9 && d < 1e9)) return INT32_MAX;
  std::int32_t n = static_cast<std::int32_t>(d);
  if (d - n > 0.0) ++n;
  return n;
}

// The chunk rules rely on the position lying inside the sample: forward in
// 0 .. length (excluding length), reverse in 0 .. length (excluding 0). A
// wrap at an edge keeps it there by itself; this only acts when a step is
// longer than the whole sample or the record was damaged, and wraps by the
// length as the edge does.
template <bool Reverse>
inline double keepInside(double p, double length) noexcept {
  if constexpr (!Reverse) {
    if (p >= 0.0 && p < length) return p;
    if (!std::isfinite(p)) return 0.0;
    p = std::fmod(p, length);
    if (p < 0.0) p += length;
    return p < length ? p : 0.0;
  } else {
    if (p > 0.0 && p <= length) return p;
    if (!std::isfinite(p)) return length;
    p = std::fmod(p, length);
    if (p <= 0.0) p += length;
    return p > 0.0 ? p : length;
  }
}

// Four-point cubic Hermite (Catmull-Rom) through frames f[-1] .. f[2] at
// fraction t between f[0] and f[1].
// The frames are scaled to full scale after the cubic rather than before:
// scaling by a power of two commutes exactly with every step of it.
KORVAL_ALWAYS_INLINE float hermite(const std::int16_t* f, float t) noexcept {
  const float sm1 = static_cast<float>(f[-1]);
  const float s0 = static_cast<float>(f[0]);
  const float s1 = static_cast<float>(f[1]);
  const float s2 = static_cast<float>(f[2]);
  return (s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                             t * ((3.0f * (s0 - s1) - sm1 + s2) * 0.5f)))) *
         kFrameScale;
}

// The same for a stereo frame: both channels share i and t, so the cubic
// is written as four weights of t applied to each channel's four taps (the
// same polynomial, summed in another order). The taps of a channel are four
// neighbouring words, read with one load and widened in a register.
KORVAL_ALWAYS_INLINE __m128 tapsOf(const std::int16_t* f) noexcept {
  const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f - 1));
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
}

KORVAL_ALWAYS_INLINE void hermitePair(const std::int16_t* l, const std::int16_t* r, float t,
                                      float& yL, float& yR) noexcept {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // Catmull-Rom weights of f[-1], f[0], f[1], f[2].
  const __m128 w = _mm_setr_ps(-0.5f * t + t2 - 0.5f * t3, 1.0f - 2.5f * t2 + 1.5f * t3,
                               0.5f * t + 2.0f * t2 - 1.5f * t3, 0.5f * (t3 - t2));
  const __m128 a = _mm_mul_ps(tapsOf(l), w);
  const __m128 b = _mm_mul_ps(tapsOf(r), w);
  const __m128 sums = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
  const __m128 y =
      _mm_mul_ps(_mm_add_ps(sums, _mm_movehl_ps(sums, sums)), _mm_set1_ps(kFrameScale));
  yL = _mm_cvtss_f32(y);
  yR = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
}

// playbackStep is the step of 44.1 kHz content; a sample recorded at
// another rate steps by its rate over 44,100 times that, so it plays at its
// own speed and pitch (exactly 1 for 44.1 kHz content). A rate outside what
// audio is recorded at (a damaged record) plays as 44.1 kHz.
KORVAL_ALWAYS_INLINE double contentRateFactor(const SampleEntry& entry) noexcept {
  if (entry.sampleRate < 1000 || entry.sampleRate > 1000000) return 1.0;
  return static_cast<double>(entry.sampleRate) / 44100.0;
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
KORVAL_ALWAYS_INLINE void renderVoice(VoiceSlot& voice, float** outputs, std::int32_t offset,
                                      std::int32_t count, float playbackStep,
                                      std::uint32_t& noiseSeed) noexcept {
  const SampleEntry* entry = voice.sample;
  if (entry == nullptr || entry->data == nullptr || entry->length < 1 || count <= 0) return;

  const std::int16_t* const first = entry->data;
  const std::int16_t* const second = Stereo ? entry->data + entry->channelStride() : entry->data;
  // The count itself, not its float: above 2^24 frames the float rounds up
  // to a few frames past the guard words, and so do the voice's region
  // floats, which are held to the count below.
  const double length = static_cast<double>(entry->length);
  // Resampled reads take frames i - 1 .. i + 2; holding i at the last frame
  // keeps them inside the guard words even when rounding (or a reverse wrap
  // landing exactly on the edge) puts the position on the length itself,
  // where the cubic through the guard copies gives the same value.
  const std::int32_t lastFrame = entry->length - 1;

  float* const outL = outputs[0] + offset;
  float* const outR = outputs[1] + offset;

  // The amplitude glides towards its target by a fixed share of the
  // distance per frame: a += (target - a) × smoothing. Carried as the
  // distance itself, which only shrinks by a factor per frame, the glide
  // costs one multiplication on the frame-to-frame chain instead of three
  // operations. A distance below the float resolution of the target is
  // dropped, which also keeps it from ever decaying into denormals.
  // Held to 0..1, so that the distance never grows or changes sign,
  // whatever step a caller passes.
  const float smoothing = std::clamp(0.005f * playbackStep, 0.0f, 1.0f);
  const float decay = 1.0f - smoothing;
  const float target =
      voice.targetAmplitude > kAmplitudeFloor ? voice.targetAmplitude : kAmplitudeFloor;
  float distance = voice.amplitude - target;
  if (std::fabs(distance) < target * 0x1p-25f) distance = 0.0f;
  const double step =
      Resampled ? static_cast<double>(playbackStep) * contentRateFactor(*entry) : 1.0;
  const double sampleEnd = std::min<double>(voice.sampleEnd, length);
  const double sampleStart = std::min<double>(voice.sampleStart, length);
  const double loopEnd = std::min<double>(voice.loopEnd, length);
  const double loopStart = std::min<double>(voice.loopStart, length);
  double p = keepInside<Reverse>(voice.position, length);

  [[maybe_unused]] std::uint32_t seed = noiseSeed;
  [[maybe_unused]] LadderState stateL = LadderState::of(voice.filter.state[0]);
  [[maybe_unused]] LadderPairState statePair =
      LadderPairState::of(voice.filter.state[0], voice.filter.state[1]);
  [[maybe_unused]] const LadderCoefficients coefficients(voice.filter);

  // One output frame from the sample value(s) at full scale; applies the
  // amplitude, the filter, accumulates and moves the amplitude on.
  auto emit = [&](float* l, float* r, float xL, float xR) __attribute__((always_inline)) {
    const float a = target + distance;
    xL *= a;
    if constexpr (Stereo) xR *= a;
    if constexpr (Filtered) {
      if constexpr (Stereo)
        ladderStepPair(statePair, xL, xR, coefficients, seed);
      else
        xL = ladderStep(stateL, xL, coefficients, seed);
    }
    *l += xL;
    *r += Stereo ? xR : xL;
    distance *= decay;
  };

  // The sample value(s) at a fractional position, at full scale.
  [[maybe_unused]] auto interpolate = [&](double at, float& xL, float& xR)
      __attribute__((always_inline)) {
    const std::int32_t i = std::min(static_cast<std::int32_t>(at), lastFrame);
    const float t = static_cast<float>(at - i);
    if constexpr (Stereo) {
      hermitePair(first + i, second + i, t, xL, xR);
    } else {
      xL = hermite(first + i, t);
      xR = 0.0f;
    }
  };

  std::int32_t remaining = count;
  std::int32_t done = 0;
  do {
    double bS, bL;
    std::int32_t n, m;
    if constexpr (!Reverse) {
      bS = sampleEnd > p ? sampleEnd : sampleEnd + length;
      bL = loopEnd > p ? loopEnd : loopEnd + length;
      n = framesTo(bS - p, step);
      m = framesTo(bL - p, step);
    } else {
      bS = sampleEnd < p ? sampleEnd : sampleEnd - length;
      bL = loopEnd < p ? loopEnd : loopEnd - length;
      n = framesTo(p - bS, step);
      m = framesTo(p - bL, step);
    }
    std::int32_t chunk = (n >= 0 && n <= remaining) ? n : remaining;
    if (m >= 0 && m <= chunk) chunk = m;
    remaining -= chunk;

    float* l = outL + done;
    float* r = outR + done;
    if constexpr (!Resampled) {
      const std::int32_t i = static_cast<std::int32_t>(p);
      const std::int16_t* f0 = first + i;
      const std::int16_t* f1 = second + i;
      constexpr std::int32_t dir = Reverse ? -1 : 1;
      for (std::int32_t j = 0; j < chunk; ++j) {
        const std::int32_t k = j * dir;
        emit(l + j, r + j, static_cast<float>(f0[k]) * kFrameScale,
             Stereo ? static_cast<float>(f1[k]) * kFrameScale : 0.0f);
      }
      p += Reverse ? -static_cast<double>(chunk) : static_cast<double>(chunk);
    } else if constexpr (Filtered) {
      // Interpolation only depends on the position, the filter on its own
      // previous output: run the first for a short run of frames ahead of
      // the second, so that the processor overlaps them instead of waiting
      // for the filter's chain on every frame.
      constexpr std::int32_t kRun = 32;
      const double signedStep = Reverse ? -step : step;
      for (std::int32_t j0 = 0; j0 < chunk; j0 += kRun) {
        const std::int32_t runLength = std::min(kRun, chunk - j0);
        float xs[kRun][2];
        for (std::int32_t j = 0; j < runLength; ++j) {
          interpolate(p, xs[j][0], xs[j][1]);
          p += signedStep;
        }
        for (std::int32_t j = 0; j < runLength; ++j)
          emit(l + j0 + j, r + j0 + j, xs[j][0], xs[j][1]);
      }
    } else {
      const double signedStep = Reverse ? -step : step;
      for (std::int32_t j = 0; j < chunk; ++j) {
        float xL, xR;
        interpolate(p, xL, xR);
        emit(l + j, r + j, xL, xR);
        p += signedStep;
      }
    }
    done += chunk;

    if (Reverse ? p <= bL : p >= bL) {
      p = p + loopStart - bL;  // the overshoot carries over
      if (voice.oneShot) {
        voice.state = VoiceState::Idle;
        voice.held = false;
        voice.sample = nullptr;
        remaining = 0;
      }
    }
    if (Reverse ? p <= bS : p >= bS) p = p + sampleStart - bS;
    p = keepInside<Reverse>(p, length);
  } while (remaining > 0);

  voice.amplitude = target + distance;
  voice.position = p;
  if constexpr (Filtered) {
    if constexpr (Stereo)
      statePair.storeInto(voice.filter.state[0], voice.filter.state[1]);
    else
      stateL.storeInto(voice.filter.state[0]);
    noiseSeed = seed;
  }
}

// The kernels for any x86-64 processor, and the same compiled for those
// with AVX2 and fused multiply-add, which shortens the filter's per-sample
// chain by about a quarter. The set is chosen once, when the library is
// loaded; a voice's output then differs between the two kinds of processor
// only in the last bits of rounding.
template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
void baselineKernel(VoiceSlot& voice, float** outputs, std::int32_t offset, std::int32_t count,
                    float playbackStep, std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                    noiseSeed);
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((target("avx2,fma"))) void wideKernel(VoiceSlot& voice, float** outputs,
                                                    std::int32_t offset, std::int32_t count,
                                                    float playbackStep,
                                                    std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                    noiseSeed);
}

// Index = reverse + 2 × stereo + 4 × resampled + 8 × filtered.
#define KORVAL_KERNEL_SET(kernel)                                            \
  {                                                                          \
    kernel<false, false, false, false>, kernel<true, false, false, false>,   \
        kernel<false, true, false, false>, kernel<true, true, false, false>, \
        kernel<false, false, true, false>, kernel<true, false, true, false>, \
        kernel<false, true, true, false>, kernel<true, true, true, false>,   \
        kernel<false, false, false, true>, kernel<true, false, false, true>, \
        kernel<false, true, false, true>, kernel<true, true, false, true>,   \
        kernel<false, false, true, true>, kernel<true, false, true, true>,   \
        kernel<false, true, true, true>, kernel<true, true, true, true>      \
  }

const RenderKernel kBaselineKernels[16] = KORVAL_KERNEL_SET(baselineKernel);
const RenderKernel kWideKernels[16] = KORVAL_KERNEL_SET(wideKernel);
#undef KORVAL_KERNEL_SET

bool processorRunsWideKernels() noexcept {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
  // KORVAL_KERNELS=baseline keeps the portable set, for comparing the two.
  const char* choice = std::getenv("KORVAL_KERNELS");
  return !(choice && std::strcmp(choice, "baseline") == 0);
}

// Decided at load time, long before any audio thread runs.
const RenderKernel* const activeKernels =
    processorRunsWideKernels() ? kWideKernels : kBaselineKernels;

}  // namespace

const RenderKernel* renderKernelSet(bool wide) noexcept {
  return wide ? kWideKernels : kBaselineKernels;
}

#define KORVAL_DEFINE_KERNEL(name, index)                                               \
  void name(VoiceSlot& voice, float** outputs, std::int32_t offset, std::int32_t count, \
            float playbackStep, std::uint32_t& noiseSeed) noexcept {                    \
    activeKernels[index](voice, outputs, offset, count, playbackStep, noiseSeed);       \
  }

KORVAL_DEFINE_KERNEL(renderForwardMonoDirect, 0)
KORVAL_DEFINE_KERNEL(renderReverseMonoDirect, 1)
KORVAL_DEFINE_KERNEL(renderForwardStereoDirect, 2)
KORVAL_DEFINE_KERNEL(renderReverseStereoDirect, 3)
KORVAL_DEFINE_KERNEL(renderForwardMonoResampled, 4)
KORVAL_DEFINE_KERNEL(renderReverseMonoResampled, 5)
KORVAL_DEFINE_KERNEL(renderForwardStereoResampled, 6)
KORVAL_DEFINE_KERNEL(renderReverseStereoResampled, 7)
KORVAL_DEFINE_KERNEL(renderForwardMonoDirectFiltered, 8)
KORVAL_DEFINE_KERNEL(renderReverseMonoDirectFiltered, 9)
KORVAL_DEFINE_KERNEL(renderForwardStereoDirectFiltered, 10)
KORVAL_DEFINE_KERNEL(renderReverseStereoDirectFiltered, 11)
KORVAL_DEFINE_KERNEL(renderForwardMonoResampledFiltered, 12)
KORVAL_DEFINE_KERNEL(renderReverseMonoResampledFiltered, 13)
KORVAL_DEFINE_KERNEL(renderForwardStereoResampledFiltered, 14)
KORVAL_DEFINE_KERNEL(renderReverseStereoResampledFiltered, 15)

#undef KORVAL_DEFINE_KERNEL

const RenderKernel kRenderKernels[16] = {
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

const char* const kRenderKernelNames[16] = {
    "renderForwardMonoDirect",
    "renderReverseMonoDirect",
    "renderForwardStereoDirect",
    "renderReverseStereoDirect",
    "renderForwardMonoResampled",
    "renderReverseMonoResampled",
    "renderForwardStereoResampled",
    "renderReverseStereoResampled",
    "renderForwardMonoDirectFiltered",
    "renderReverseMonoDirectFiltered",
    "renderForwardStereoDirectFiltered",
    "renderReverseStereoDirectFiltered",
    "renderForwardMonoResampledFiltered",
    "renderReverseMonoResampledFiltered",
    "renderForwardStereoResampledFiltered",
    "renderReverseStereoResampledFiltered",
};

RenderKernel chooseKernel(bool reverse, bool stereo, bool resampled, bool filtered) noexcept {
  return kRenderKernels[(reverse ? 1 : 0) | (stereo ? 2 : 0) | (resampled ? 4 : 0) |
                        (filtered ? 8 : 0)];
}

}  // namespace korval
