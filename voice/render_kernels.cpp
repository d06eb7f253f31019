// The render kernels: one template over the four features, instantiated
// under the sixteen names.
//
// A call renders in chunks that end exactly where the position passes the
// sample's edge or the loop's end, so the per-frame loops carry no boundary
// test; all wrapping happens between chunks. Everything the loops touch is
// copied into locals first (position, amplitude, filter state), so the
// compiler keeps it in registers while it writes the output buffers. A
// settled voice without filter or resampling whose call meets no edge and
// no loop's end, the usual sustained voice, skips the chunks altogether.
#include "voice/render_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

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
// A glide whose distance is below this share of its target has arrived: the
// amplitude is then the target itself (a difference of 2^-20, -120 dB, is
// far below anything audible). The share must lie above a few units in the
// last place of the target: rounded toward zero, as the audio path rounds,
// target + distance stays one unit below the target for as long as a
// negative distance is not exactly zero, so a smaller share would never
// catch it and the glide would run on every frame for good.
constexpr float kSettledShare = 0x1p-20f;
// Bytes per cache line, for the prefetch of the next tick's frames.
constexpr std::int32_t kLineWords = 64 / sizeof(std::int16_t);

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

// Eight frames side by side: two registers of the portable set, one of
// the wide set. Each lane does exactly the arithmetic of one frame.
// (Blocks go by reference: by value, a 32-byte vector would be passed
// differently in the two sets.)
using FrameBlock = float __attribute__((vector_size(32)));
using WideWordBlock = std::int32_t __attribute__((vector_size(32)));
using WordBlock = std::int16_t __attribute__((vector_size(16)));
// Four frames, for the rest of a tick's frames after its blocks of eight.
using FrameQuad = float __attribute__((vector_size(16)));
using WideWordQuad = std::int32_t __attribute__((vector_size(16)));
using WordQuad = std::int16_t __attribute__((vector_size(8)));
constexpr std::int32_t kBlockFrames = 8;

// Frames f[k], f[k + 1], ... (forward) or f[-k], f[-k - 1], ... (reverse) as
// floats, in the order they are played.
template <bool Reverse, typename Floats, typename Ints, typename Words>
KORVAL_ALWAYS_INLINE void framesAt(const std::int16_t* f, std::int32_t k, Floats& x) noexcept {
  constexpr std::int32_t n = sizeof(Words) / sizeof(std::int16_t);
  Words w;
  std::memcpy(&w, Reverse ? f - k - (n - 1) : f + k, sizeof w);
  if constexpr (Reverse) {
    if constexpr (n == 8)
      w = __builtin_shufflevector(w, w, 7, 6, 5, 4, 3, 2, 1, 0);
    else
      w = __builtin_shufflevector(w, w, 3, 2, 1, 0);
  }
  x = __builtin_convertvector(__builtin_convertvector(w, Ints), Floats);
}

template <typename Floats>
KORVAL_ALWAYS_INLINE void accumulate(float* out, const Floats& x) noexcept {
  Floats o;
  std::memcpy(&o, out, sizeof o);
  o += x;
  std::memcpy(out, &o, sizeof o);
}

// Adds frames j .. j + n of a settled voice (n the lanes of Floats) into
// the outputs, a lane per frame. gain is the amplitude times the frame
// scale: the scale is a power of two, so a frame times gain is exactly the
// frame scaled and then times the amplitude, as the frame-by-frame code
// forms it, with one multiplication less.
template <bool Reverse, bool Stereo, typename Floats, typename Ints, typename Words>
KORVAL_ALWAYS_INLINE void settledFrames(const std::int16_t* f0, const std::int16_t* f1,
                                        std::int32_t j, float gain, float* l, float* r) noexcept {
  Floats xL, xR;
  framesAt<Reverse, Floats, Ints, Words>(f0, j, xL);
  xL = xL * gain;
  accumulate(l + j, xL);
  if constexpr (Stereo) {
    framesAt<Reverse, Floats, Ints, Words>(f1, j, xR);
    xR = xR * gain;
  } else {
    xR = xL;
  }
  accumulate(r + j, xR);
}

// Asks for the frames the next call of a voice reads: from frame i on
// (forward) or down to it (reverse), span frames and the interpolation's
// neighbours, on both channels. With every voice reading a short run per
// tick, the voices' streams interleave too finely for the processor's own
// prefetcher to follow them. The line holding frame i is the one this call
// ended in; one line on from it and the far end of the run name every
// other line the run touches. Held to the frames and their guard words.
template <bool Reverse, bool Stereo>
KORVAL_ALWAYS_INLINE void prefetchFrames(const std::int16_t* first, const std::int16_t* second,
                                         std::int32_t i, std::int32_t span,
                                         std::int32_t length) noexcept {
  const std::int32_t lo = -1, hi = length + 1;
  const std::int32_t far = std::clamp(Reverse ? i - span - 2 : i + span + 2, lo, hi);
  for (std::int32_t k = i; Reverse ? k - kLineWords > far : k + kLineWords < far;) {
    k += Reverse ? -kLineWords : kLineWords;
    __builtin_prefetch(first + k);
    if constexpr (Stereo) __builtin_prefetch(second + k);
  }
  __builtin_prefetch(first + far);
  if constexpr (Stereo) __builtin_prefetch(second + far);
}

// Frames f[0] .. f[chunk - 1] (forward) or f[0] down to f[1 - chunk]
// (reverse) of a settled voice at amplitude a, added into l and r: the
// same arithmetic as the frame-by-frame code with a distance of zero, with
// nothing carried from frame to frame, so it runs a block of frames at a
// time. The left channel is stored before the right one is read, as the
// frame-by-frame code does, in case a host hands one buffer for both.
template <bool Reverse, bool Stereo>
KORVAL_ALWAYS_INLINE void settledRun(const std::int16_t* f0, const std::int16_t* f1,
                                     std::int32_t chunk, float a, float* l, float* r) noexcept {
  constexpr std::int32_t dir = Reverse ? -1 : 1;
  const float gain = a * kFrameScale;
  std::int32_t j = 0;
  for (; j + kBlockFrames <= chunk; j += kBlockFrames)
    settledFrames<Reverse, Stereo, FrameBlock, WideWordBlock, WordBlock>(f0, f1, j, gain, l, r);
  if (j + kBlockFrames / 2 <= chunk) {
    settledFrames<Reverse, Stereo, FrameQuad, WideWordQuad, WordQuad>(f0, f1, j, gain, l, r);
    j += kBlockFrames / 2;
  }
  for (; j < chunk; ++j) {
    const std::int32_t k = j * dir;
    const float xL = static_cast<float>(f0[k]) * kFrameScale * a;
    const float xR = Stereo ? static_cast<float>(f1[k]) * kFrameScale * a : xL;
    l[j] += xL;
    r[j] += xR;
  }
}

// The common case of a sustained voice without filter or resampling: its
// amplitude has arrived and the whole call lies inside the sample, short of
// the next point where the chunked code would wrap (the sample's end or the
// loop's end, or either one a sample's length on, for a region that runs
// through the sample's edge; below them, in reverse), so no edge, wrap or
// glide comes into it. Renders it as the chunked code would (the same
// frames, the same sums, the same position after) and answers true;
// answers false, having changed nothing, for everything else. The
// conditions are those under which the chunked code runs a single chunk of
// the whole count with no wrap after it, on the same limits computed the
// same way: p + count rounded below a limit means the exact sum lies below
// it, so the chunk arithmetic finds at least count frames to it.
template <bool Reverse, bool Stereo>
KORVAL_ALWAYS_INLINE bool renderSettledRun(VoiceSlot& voice, float** outputs, std::int32_t offset,
                                           std::int32_t count) noexcept {
  const SampleEntry* entry = voice.sample;
  if (entry == nullptr || entry->data == nullptr || entry->length < 1 || count <= 0) return false;
  const float target =
      voice.targetAmplitude > kAmplitudeFloor ? voice.targetAmplitude : kAmplitudeFloor;
  if (!(std::fabs(voice.amplitude - target) < target * kSettledShare)) return false;
  const double length = static_cast<double>(entry->length);
  const double p = voice.position;
  const double sampleEnd = std::min<double>(voice.sampleEnd, length);
  const double loopEnd = std::min<double>(voice.loopEnd, length);
  double after;
  if constexpr (!Reverse) {
    const double bS = sampleEnd > p ? sampleEnd : sampleEnd + length;
    const double bL = loopEnd > p ? loopEnd : loopEnd + length;
    after = p + static_cast<double>(count);
    if (!(p >= 0.0 && after < length && after < bS && after < bL)) return false;
  } else {
    const double bS = sampleEnd < p ? sampleEnd : sampleEnd - length;
    const double bL = loopEnd < p ? loopEnd : loopEnd - length;
    after = p - static_cast<double>(count);
    if (!(p <= length && after > 0.0 && after > bS && after > bL)) return false;
  }
  const std::int16_t* const first = entry->data;
  const std::int16_t* const second = Stereo ? entry->data + entry->channelStride() : entry->data;
  const std::int32_t i = static_cast<std::int32_t>(p);
  settledRun<Reverse, Stereo>(first + i, second + i, count, target, outputs[0] + offset,
                              outputs[1] + offset);
  voice.amplitude = target;
  voice.position = after;
  prefetchFrames<Reverse, Stereo>(first, second, static_cast<std::int32_t>(after),
                                  count < entry->length ? count : entry->length, entry->length);
  return true;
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

// The same cubics for four frames at once, one frame to a lane: each lane
// does exactly the arithmetic of hermite (mono) or hermitePair (stereo) for
// its frame, so a run gives the same values whichever way it is cut.
using DoubleQuad = double __attribute__((vector_size(32)));
using WordOctet = std::int16_t __attribute__((vector_size(16)));

// Taps f[-1] .. f[2] of four frames, one frame to a lane: lane q of tap k is
// frame q's f[k - 1].
KORVAL_ALWAYS_INLINE void tapsOfFour(const std::int16_t* f, const WideWordQuad& at, FrameQuad& sm1,
                                     FrameQuad& s0, FrameQuad& s1, FrameQuad& s2) noexcept {
  WordQuad w0, w1, w2, w3;
  std::memcpy(&w0, f + at[0] - 1, sizeof w0);
  std::memcpy(&w1, f + at[1] - 1, sizeof w1);
  std::memcpy(&w2, f + at[2] - 1, sizeof w2);
  std::memcpy(&w3, f + at[3] - 1, sizeof w3);
  const WordOctet w01 = __builtin_shufflevector(w0, w1, 0, 4, 1, 5, 2, 6, 3, 7);
  const WordOctet w23 = __builtin_shufflevector(w2, w3, 0, 4, 1, 5, 2, 6, 3, 7);
  const WordQuad t0 = __builtin_shufflevector(w01, w23, 0, 1, 8, 9);
  const WordQuad t1 = __builtin_shufflevector(w01, w23, 2, 3, 10, 11);
  const WordQuad t2 = __builtin_shufflevector(w01, w23, 4, 5, 12, 13);
  const WordQuad t3 = __builtin_shufflevector(w01, w23, 6, 7, 14, 15);
  sm1 = __builtin_convertvector(__builtin_convertvector(t0, WideWordQuad), FrameQuad);
  s0 = __builtin_convertvector(__builtin_convertvector(t1, WideWordQuad), FrameQuad);
  s1 = __builtin_convertvector(__builtin_convertvector(t2, WideWordQuad), FrameQuad);
  s2 = __builtin_convertvector(__builtin_convertvector(t3, WideWordQuad), FrameQuad);
}

// The values at four positions, at full scale, a position to a lane, into
// yL (and yR for a stereo voice).
template <bool Stereo>
KORVAL_ALWAYS_INLINE void interpolateFour(const std::int16_t* first, const std::int16_t* second,
                                          const double* positions, std::int32_t lastFrame,
                                          FrameQuad& yL, FrameQuad& yR) noexcept {
  DoubleQuad at;
  std::memcpy(&at, positions, sizeof at);
  WideWordQuad i = __builtin_convertvector(at, WideWordQuad);
  i = i < lastFrame ? i : lastFrame;
  const FrameQuad t =
      __builtin_convertvector(at - __builtin_convertvector(i, DoubleQuad), FrameQuad);
  FrameQuad sm1, s0, s1, s2;
  tapsOfFour(first, i, sm1, s0, s1, s2);
  if constexpr (Stereo) {
    const FrameQuad t2 = t * t;
    const FrameQuad t3 = t2 * t;
    const FrameQuad w0 = -0.5f * t + t2 - 0.5f * t3;
    const FrameQuad w1 = 1.0f - 2.5f * t2 + 1.5f * t3;
    const FrameQuad w2 = 0.5f * t + 2.0f * t2 - 1.5f * t3;
    const FrameQuad w3 = 0.5f * (t3 - t2);
    yL = ((sm1 * w0 + s1 * w2) + (s0 * w1 + s2 * w3)) * kFrameScale;
    tapsOfFour(second, i, sm1, s0, s1, s2);
    yR = ((sm1 * w0 + s1 * w2) + (s0 * w1 + s2 * w3)) * kFrameScale;
  } else {
    yL = (s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                             t * ((3.0f * (s0 - s1) - sm1 + s2) * 0.5f)))) *
         kFrameScale;
    yR = FrameQuad{};
  }
}

// Where eight frames' taps f[-1] .. f[2] are read from. While the taps of
// each four frames lie within eight words, each four take their words from
// one load, a 128-bit half of a register, and a byte shuffle puts each tap
// word in the upper half of its lane (the shuffles in at); otherwise the
// eight frames' taps lie within the sixteen words from lo - 1 and are
// handed out by permutes: lane q of tap k is word at[k][q], from the upper
// eight where upper[k] has the sign bit set.
struct EightTaps {
  bool halves;
  std::int32_t base[2];  // the first word of each four frames' eight
  std::int32_t lo;
  __m256i at[4];  // byte shuffles (halves) or word indexes
  __m256 upper[4];
};

__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void tapsOfEight(const EightTaps& plan,
                                                                          const std::int16_t* f,
                                                                          __m256 (&s)[4]) noexcept {
  if (plan.halves) {
    const __m256i words = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(f + plan.base[1]),
                                              reinterpret_cast<const __m128i*>(f + plan.base[0]));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      s[k] = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_shuffle_epi8(words, plan.at[k]), 16));
    return;
  }
  const std::int16_t* words = f + plan.lo - 1;
  const __m256 below = _mm256_cvtepi32_ps(
      _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words))));
  const __m256 above = _mm256_cvtepi32_ps(
      _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 8))));
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k)
    s[k] = _mm256_blendv_ps(_mm256_permutevar8x32_ps(below, plan.at[k]),
                            _mm256_permutevar8x32_ps(above, plan.at[k]), plan.upper[k]);
}

// A settled voice's run of resampled frames in the wide set, eight frames
// at a time, one frame to a lane, each lane with the arithmetic of
// interpolateFour (up to the rounding of fused operations): at amplitude a
// into l and r (added, or stored a row apart for the filter lanes). Frames a
// step or so apart share their taps, so the taps come from a load or two
// per channel (EightTaps) instead of a load per frame and a transposition;
// the words read stay inside the frames and their guard words (one before,
// two after). Answers the frames done, a multiple of eight; the rest, and a
// run whose taps lie further apart (steps above about 1.7), is left to the
// four-frame code, with the position moved on by the frames done.
//
// Inside: the whole run lies well inside the frames with a step of at most
// 1.3, so that no position needs holding at the last frame, every four
// frames' taps lie within eight words, and those words within the frames.
template <bool Reverse, bool Stereo, bool Gather, bool Inside>
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE std::int32_t runOfEights(
    const std::int16_t* first, const std::int16_t* second, std::int32_t lastFrame, double& position,
    double signedStep, float a, float* l, float* r, std::int32_t frames) noexcept {
  constexpr std::int32_t out = Gather ? kGatherStride : 1;
  const __m128i last = _mm_set1_epi32(lastFrame);
  const __m256 gain = _mm256_set1_ps(a * kFrameScale);
  // The positions are the running sum p, p + step, ... of the frame-by-frame
  // code. Where p and the step are whole multiples of a power of two g, and
  // every p + k × step of the run (and every k × step) stays below 2^53 g,
  // each of those is a double itself: every addition of the sum is exact,
  // and the positions are the step's multiples added to p, with no chain
  // from one frame to the next. With a step of few bits (a float's, as at
  // 44.1 kHz content) that holds but for positions with low bits of their
  // own; elsewhere the sum runs as a chain.
  const __m256d step = _mm256_set1_pd(signedStep);
  const __m256d steps0 = _mm256_mul_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), step);
  const __m256d steps1 = _mm256_mul_pd(_mm256_setr_pd(4.0, 5.0, 6.0, 7.0), step);
  const double steps8 = 8.0 * signedStep;
  double p = position;
  bool exact = false;
  {
    // Above every |p + k × step| and |k × step| of the run (at most twice
    // |p| + frames × |step|), with room for the rounding of this bound.
    const double bound = 2.0 *
                         (std::fabs(p) + static_cast<double>(frames) * std::fabs(signedStep)) *
                         (1.0 + 0x1p-50);
    std::uint64_t bits;
    std::memcpy(&bits, &bound, sizeof bits);
    const std::int32_t e = static_cast<std::int32_t>(bits >> 52) & 0x7FF;  // bound < 2^(e - 1022)
    if (e >= 60 && e < 0x7FF) {
      // 1 / g for g = 2^(e - 1075), the spacing of the doubles just below
      // 2^(e - 1022).
      const std::uint64_t inverseBits = static_cast<std::uint64_t>(2098 - e) << 52;
      double inverse;
      std::memcpy(&inverse, &inverseBits, sizeof inverse);
      const double a = p * inverse, b = signedStep * inverse;
      exact = a == std::trunc(a) && b == std::trunc(b);
    }
  }
  std::int32_t j = 0;
  for (; j + 8 <= frames; j += 8) {
    __m256d a0, a1;
    double next;
    if (exact) {
      const __m256d at = _mm256_set1_pd(p);
      a0 = _mm256_add_pd(at, steps0);
      a1 = _mm256_add_pd(at, steps1);
      next = p + steps8;
    } else {
      const double p1 = p + signedStep, p2 = p1 + signedStep, p3 = p2 + signedStep;
      const double p4 = p3 + signedStep, p5 = p4 + signedStep, p6 = p5 + signedStep;
      const double p7 = p6 + signedStep;
      a0 = _mm256_setr_pd(p, p1, p2, p3);
      a1 = _mm256_setr_pd(p4, p5, p6, p7);
      next = p7 + signedStep;
    }
    __m128i i0 = _mm256_cvttpd_epi32(a0), i1 = _mm256_cvttpd_epi32(a1);
    std::int32_t lo = 0;
    if constexpr (!Inside) {
      i0 = _mm_min_epi32(i0, last);
      i1 = _mm_min_epi32(i1, last);
      lo = Reverse ? _mm_extract_epi32(i1, 3) : _mm_cvtsi128_si32(i0);
      const std::int32_t hi = Reverse ? _mm_cvtsi128_si32(i0) : _mm_extract_epi32(i1, 3);
      // lastFrame + 2 is the last guard word.
      if (hi - lo > 12 || lo + 14 > lastFrame + 2) break;
    }
    p = next;
    const __m256 t = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(a1, _mm256_cvtepi32_pd(i1))),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(a0, _mm256_cvtepi32_pd(i0))));
    EightTaps plan;
    // The four frames of a half in lane order: the first word of their
    // eight is the lowest frame's f[-1].
    plan.base[0] = (Reverse ? _mm_extract_epi32(i0, 3) : _mm_cvtsi128_si32(i0)) - 1;
    plan.base[1] = (Reverse ? _mm_extract_epi32(i1, 3) : _mm_cvtsi128_si32(i1)) - 1;
    if constexpr (Inside) {
      plan.halves = true;
    } else {
      const std::int32_t spanLow = Reverse ? _mm_cvtsi128_si32(i0) - plan.base[0] - 1
                                           : _mm_extract_epi32(i0, 3) - plan.base[0] - 1;
      const std::int32_t spanHigh = Reverse ? _mm_cvtsi128_si32(i1) - plan.base[1] - 1
                                            : _mm_extract_epi32(i1, 3) - plan.base[1] - 1;
      plan.halves = spanLow <= 4 && spanHigh <= 4 &&
                    std::max(plan.base[0], plan.base[1]) + 7 <= lastFrame + 2;
    }
    if (plan.halves) {
      // Lane q's tap k is word d[q] + k of its half's eight: bytes 2 (d + k)
      // and 2 (d + k) + 1 into the lane's upper half, zeros below.
      const __m256i d = _mm256_sub_epi32(
          _mm256_set_m128i(i1, i0),
          _mm256_set_m128i(_mm_set1_epi32(plan.base[1] + 1), _mm_set1_epi32(plan.base[0] + 1)));
      const __m256i bytes = _mm256_add_epi32(_mm256_slli_epi32(d, 17), _mm256_slli_epi32(d, 25));
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k)
        plan.at[k] = _mm256_add_epi32(bytes, _mm256_set1_epi32(0x01008080 + k * 0x02020000));
    } else {
      // Words 8 .. 15 have bit 3 of their index set, which, moved to the
      // sign bit, picks them from the upper eight.
      plan.lo = lo;
      const __m256i d = _mm256_sub_epi32(_mm256_set_m128i(i1, i0), _mm256_set1_epi32(lo));
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        plan.at[k] = _mm256_add_epi32(d, _mm256_set1_epi32(k));
        plan.upper[k] = _mm256_castsi256_ps(_mm256_slli_epi32(plan.at[k], 28));
      }
    }
    __m256 s[4];
    __m256 yL, yR;
    tapsOfEight(plan, first, s);
    if constexpr (Stereo) {
      const __m256 t2 = t * t;
      const __m256 t3 = t2 * t;
      const __m256 w0 = -0.5f * t + t2 - 0.5f * t3;
      const __m256 w1 = 1.0f - 2.5f * t2 + 1.5f * t3;
      const __m256 w2 = 0.5f * t + 2.0f * t2 - 1.5f * t3;
      const __m256 w3 = 0.5f * (t3 - t2);
      yL = ((s[0] * w0 + s[2] * w2) + (s[1] * w1 + s[3] * w3)) * gain;
      tapsOfEight(plan, second, s);
      yR = ((s[0] * w0 + s[2] * w2) + (s[1] * w1 + s[3] * w3)) * gain;
    } else {
      const __m256 sm1 = s[0], s0 = s[1], s1 = s[2], s2 = s[3];
      yL = (s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                               t * ((3.0f * (s0 - s1) - sm1 + s2) * 0.5f)))) *
           gain;
      yR = yL;
    }
    if constexpr (Gather) {
      float* row = l + j * out;
      if (Stereo && r == l + 1) {
        // The right channel's column next to the left's: two floats a row.
        const __m256 low = _mm256_unpacklo_ps(yL, yR);   // frames 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(yL, yR);  // frames 2, 3 | 6, 7
        const __m128 f01 = _mm256_castps256_ps128(low), f45 = _mm256_extractf128_ps(low, 1);
        const __m128 f23 = _mm256_castps256_ps128(high), f67 = _mm256_extractf128_ps(high, 1);
        _mm_storel_pi(reinterpret_cast<__m64*>(row), f01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + out), f01);
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 2 * out), f23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 3 * out), f23);
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 4 * out), f45);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 5 * out), f45);
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 6 * out), f67);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 7 * out), f67);
      } else {
        for (int q = 0; q < 8; ++q) {
          row[q * out] = yL[q];
          if constexpr (Stereo) r[(j + q) * out] = yR[q];
        }
      }
    } else {
      _mm256_storeu_ps(l + j, _mm256_add_ps(_mm256_loadu_ps(l + j), yL));
      _mm256_storeu_ps(r + j, _mm256_add_ps(_mm256_loadu_ps(r + j), yR));
    }
  }
  position = p;
  return j;
}

template <bool Reverse, bool Stereo, bool Gather>
__attribute__((target("avx2,fma"), noinline)) std::int32_t settledRunOfEights(
    const std::int16_t* first, const std::int16_t* second, std::int32_t lastFrame, double& position,
    double signedStep, float a, float* l, float* r, std::int32_t frames) noexcept {
  // Every position of the run lies between its ends (up to the rounding of
  // the sums, far below the margins).
  const double end = position + static_cast<double>(frames) * signedStep;
  const double lowest = std::min(position, end), highest = std::max(position, end);
  if (std::fabs(signedStep) <= 1.3 && lowest >= 1.0 &&
      highest <= static_cast<double>(lastFrame) - 8.0)
    return runOfEights<Reverse, Stereo, Gather, true>(first, second, lastFrame, position,
                                                      signedStep, a, l, r, frames);
  return runOfEights<Reverse, Stereo, Gather, false>(first, second, lastFrame, position, signedStep,
                                                     a, l, r, frames);
}

// Renders a voice and answers the frames it rendered (fewer than count
// where a one-shot voice ends). Gathering (filtered voices only), it
// writes each frame's amplified input to the filter into outputs[0] (and
// outputs[1] for a stereo voice) instead, kGatherStride floats apart, for
// the filter lanes to run, and leaves the filter and the generator alone.
template <bool Reverse, bool Stereo, bool Resampled, bool Filtered, bool Gather = false,
          bool Wide = false>
KORVAL_ALWAYS_INLINE std::int32_t renderVoice(VoiceSlot& voice, float** outputs,
                                              std::int32_t offset, std::int32_t count,
                                              float playbackStep,
                                              std::uint32_t& noiseSeed) noexcept {
  static_assert(Filtered || !Gather);
  const SampleEntry* entry = voice.sample;
  if (entry == nullptr || entry->data == nullptr || entry->length < 1 || count <= 0) return 0;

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
  // operations. A distance that has shrunk to a tiny share of the target
  // is dropped, which also keeps it from ever decaying into denormals; a
  // voice whose amplitude has arrived then renders with a constant one.
  // Held to 0..1, so that the distance never grows or changes sign,
  // whatever step a caller passes.
  const float smoothing = std::clamp(0.005f * playbackStep, 0.0f, 1.0f);
  const float decay = 1.0f - smoothing;
  const float target =
      voice.targetAmplitude > kAmplitudeFloor ? voice.targetAmplitude : kAmplitudeFloor;
  float distance = voice.amplitude - target;
  if (std::fabs(distance) < target * kSettledShare) distance = 0.0f;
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

  // One output frame from the sample value(s) at full scale at the
  // amplitude target + d; applies the amplitude and the filter and
  // accumulates.
  auto emitAt = [&](float* l, float* r, float xL, float xR, float d)
      __attribute__((always_inline)) {
    const float a = target + d;
    xL *= a;
    if constexpr (Stereo) xR *= a;
    if constexpr (Gather) {
      *l = xL;
      if constexpr (Stereo) *r = xR;
    } else {
      if constexpr (Filtered) {
        if constexpr (Stereo)
          ladderStepPair(statePair, xL, xR, coefficients, seed);
        else
          xL = ladderStep(stateL, xL, coefficients, seed);
      }
      *l += xL;
      *r += Stereo ? xR : xL;
    }
  };
  // The same at the gliding amplitude, which it then moves on.
  auto emit = [&](float* l, float* r, float xL, float xR) __attribute__((always_inline)) {
    emitAt(l, r, xL, xR, distance);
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
    // A boundary at least the rest of the call away (with a margin far above
    // the product's rounding) leaves the chunk at the rest, as framesTo's
    // count would, without its division.
    const double reach =
        step > 0.0 ? static_cast<double>(remaining) * step * (1.0 + 0x1p-40) : HUGE_VAL;
    auto framesWithin = [&](double distance) __attribute__((always_inline)) {
      return distance >= reach ? remaining : framesTo(distance, step);
    };
    double bS, bL;
    std::int32_t n, m;
    if constexpr (!Reverse) {
      bS = sampleEnd > p ? sampleEnd : sampleEnd + length;
      bL = loopEnd > p ? loopEnd : loopEnd + length;
      n = framesWithin(bS - p);
      m = framesWithin(bL - p);
    } else {
      bS = sampleEnd < p ? sampleEnd : sampleEnd - length;
      bL = loopEnd < p ? loopEnd : loopEnd - length;
      n = framesWithin(p - bS);
      m = framesWithin(p - bL);
    }
    std::int32_t chunk = (n >= 0 && n <= remaining) ? n : remaining;
    if (m >= 0 && m <= chunk) chunk = m;
    remaining -= chunk;

    // Gathered inputs lie a row of the lanes' block apart.
    constexpr std::int32_t out = Gather ? kGatherStride : 1;
    float* l = outL + done * out;
    float* r = outR + done * out;
    if constexpr (!Resampled) {
      const std::int32_t i = static_cast<std::int32_t>(p);
      const std::int16_t* f0 = first + i;
      const std::int16_t* f1 = second + i;
      if (!Filtered && distance == 0.0f) {
        settledRun<Reverse, Stereo>(f0, f1, chunk, target, l, r);
      } else {
        constexpr std::int32_t dir = Reverse ? -1 : 1;
        for (std::int32_t j = 0; j < chunk; ++j) {
          const std::int32_t k = j * dir;
          emit(l + j * out, r + j * out, static_cast<float>(f0[k]) * kFrameScale,
               Stereo ? static_cast<float>(f1[k]) * kFrameScale : 0.0f);
        }
      }
      p += Reverse ? -static_cast<double>(chunk) : static_cast<double>(chunk);
    } else if (!(Filtered && !Gather) && distance == 0.0f) {
      // A settled voice without a filter to run here: the same arithmetic
      // as emitAt at the target, four frames at a time, straight from the
      // cubics into the outputs (for the filter lanes, into their rows).
      const double signedStep = Reverse ? -step : step;
      const float a = target;
      std::int32_t j = 0;
      if constexpr (Wide)
        j = settledRunOfEights<Reverse, Stereo, Gather>(first, second, lastFrame, p, signedStep, a,
                                                        l, r, chunk);
      for (; j + 4 <= chunk; j += 4) {
        double positions[4];
        for (int q = 0; q < 4; ++q) {
          positions[q] = p;
          p += signedStep;
        }
        FrameQuad yL, yR;
        interpolateFour<Stereo>(first, second, positions, lastFrame, yL, yR);
        yL = yL * a;
        if constexpr (Stereo) yR = yR * a;
        if constexpr (Gather) {
          for (int q = 0; q < 4; ++q) {
            l[(j + q) * out] = yL[q];
            if constexpr (Stereo) r[(j + q) * out] = yR[q];
          }
        } else {
          accumulate(l + j, yL);
          accumulate(r + j, Stereo ? yR : yL);
        }
      }
      for (; j < chunk; ++j) {
        float xL, xR;
        interpolate(p, xL, xR);
        emitAt(l + j * out, r + j * out, xL, xR, 0.0f);
        p += signedStep;
      }
    } else {
      // Interpolation only depends on the position: it runs for a short run
      // of frames ahead, four frames at a time, and the amplitude (and the
      // filter, with its chain from each output to the next) follows, so
      // that the processor overlaps the two.
      constexpr std::int32_t kRun = 32;
      const double signedStep = Reverse ? -step : step;
      for (std::int32_t j0 = 0; j0 < chunk; j0 += kRun) {
        const std::int32_t runLength = std::min(kRun, chunk - j0);
        float xs[kRun][2];
        std::int32_t j = 0;
        for (; j + 4 <= runLength; j += 4) {
          double positions[4];
          for (int q = 0; q < 4; ++q) {
            positions[q] = p;
            p += signedStep;
          }
          FrameQuad yL, yR;
          interpolateFour<Stereo>(first, second, positions, lastFrame, yL, yR);
          for (int q = 0; q < 4; ++q) xs[j + q][0] = yL[q], xs[j + q][1] = yR[q];
        }
        for (; j < runLength; ++j) {
          interpolate(p, xs[j][0], xs[j][1]);
          p += signedStep;
        }
        if (distance == 0.0f) {
          // Settled: the amplitude is the target on every frame, with no
          // chain from one frame's amplitude to the next.
          for (j = 0; j < runLength; ++j)
            emitAt(l + (j0 + j) * out, r + (j0 + j) * out, xs[j][0], xs[j][1], 0.0f);
        } else {
          for (j = 0; j < runLength; ++j)
            emit(l + (j0 + j) * out, r + (j0 + j) * out, xs[j][0], xs[j][1]);
        }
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
  if (voice.sample != nullptr) {
    const double span = static_cast<double>(count) * step;
    prefetchFrames<Reverse, Stereo>(first, second, static_cast<std::int32_t>(p),
                                    span < length ? static_cast<std::int32_t>(span) : entry->length,
                                    entry->length);
  }
  if constexpr (Filtered && !Gather) {
    if constexpr (Stereo)
      statePair.storeInto(voice.filter.state[0], voice.filter.state[1]);
    else
      stateL.storeInto(voice.filter.state[0]);
    noiseSeed = seed;
  }
  return done;
}

// The kernels for any x86-64 processor, and the same compiled for those
// with AVX2 and fused multiply-add, which shortens the filter's per-sample
// chain by about a quarter. The set is chosen once, when the library is
// loaded; a voice's output then differs between the two kinds of processor
// only in the last bits of rounding.
//
// A direct kernel without a filter first tries the settled run; the chunked
// code behind it is a call of its own, so that the run does not set up the
// chunked code's frame.
template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((noinline)) void baselineChunked(VoiceSlot& voice, float** outputs,
                                               std::int32_t offset, std::int32_t count,
                                               float playbackStep,
                                               std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                    noiseSeed);
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
void baselineKernel(VoiceSlot& voice, float** outputs, std::int32_t offset, std::int32_t count,
                    float playbackStep, std::uint32_t& noiseSeed) noexcept {
  if constexpr (!Resampled && !Filtered) {
    if (renderSettledRun<Reverse, Stereo>(voice, outputs, offset, count)) return;
    baselineChunked<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count,
                                                          playbackStep, noiseSeed);
  } else {
    renderVoice<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                      noiseSeed);
  }
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((target("avx2,fma"), noinline)) void wideChunked(VoiceSlot& voice, float** outputs,
                                                              std::int32_t offset,
                                                              std::int32_t count,
                                                              float playbackStep,
                                                              std::uint32_t& noiseSeed) noexcept {
  renderVoice<Reverse, Stereo, Resampled, Filtered, false, true>(voice, outputs, offset, count,
                                                                 playbackStep, noiseSeed);
}

template <bool Reverse, bool Stereo, bool Resampled, bool Filtered>
__attribute__((target("avx2,fma"))) void wideKernel(VoiceSlot& voice, float** outputs,
                                                    std::int32_t offset, std::int32_t count,
                                                    float playbackStep,
                                                    std::uint32_t& noiseSeed) noexcept {
  if constexpr (!Resampled && !Filtered) {
    if (renderSettledRun<Reverse, Stereo>(voice, outputs, offset, count)) return;
    wideChunked<Reverse, Stereo, Resampled, Filtered>(voice, outputs, offset, count, playbackStep,
                                                      noiseSeed);
  } else {
    renderVoice<Reverse, Stereo, Resampled, Filtered, false, true>(voice, outputs, offset, count,
                                                                   playbackStep, noiseSeed);
  }
}

template <bool Reverse, bool Stereo, bool Resampled>
std::int32_t baselineGather(VoiceSlot& voice, float* const* inputs, std::int32_t count,
                            float playbackStep) noexcept {
  float* channels[2] = {inputs[0], inputs[1]};
  std::uint32_t untouched = 0;
  return renderVoice<Reverse, Stereo, Resampled, true, true>(voice, channels, 0, count,
                                                             playbackStep, untouched);
}

template <bool Reverse, bool Stereo, bool Resampled>
__attribute__((target("avx2,fma"))) std::int32_t wideGather(VoiceSlot& voice, float* const* inputs,
                                                            std::int32_t count,
                                                            float playbackStep) noexcept {
  float* channels[2] = {inputs[0], inputs[1]};
  std::uint32_t untouched = 0;
  return renderVoice<Reverse, Stereo, Resampled, true, true, true>(voice, channels, 0, count,
                                                                   playbackStep, untouched);
}

// Index = reverse + 2 × stereo + 4 × resampled.
#define KORVAL_GATHER_SET(kernel)                                                         \
  {                                                                                       \
    kernel<false, false, false>, kernel<true, false, false>, kernel<false, true, false>,  \
        kernel<true, true, false>, kernel<false, false, true>, kernel<true, false, true>, \
        kernel<false, true, true>, kernel<true, true, true>                               \
  }

const GatherKernel kBaselineGathers[8] = KORVAL_GATHER_SET(baselineGather);
const GatherKernel kWideGathers[8] = KORVAL_GATHER_SET(wideGather);
#undef KORVAL_GATHER_SET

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

bool wideKernelSetActive() noexcept { return activeKernels == kWideKernels; }

const GatherKernel* gatherKernelSet(bool wide) noexcept {
  return wide ? kWideGathers : kBaselineGathers;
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

namespace {

// The named kernels by address, for the voice pool, which looks up every
// sounding voice's kernel on every tick: an open-addressed table, filled
// when the library is loaded.
struct KernelTable {
  static constexpr std::size_t kSlots = 64;
  RenderKernel keys[kSlots];
  std::int8_t indexes[kSlots];

  static std::size_t slotOf(RenderKernel kernel) noexcept {
    const auto bits = reinterpret_cast<std::uintptr_t>(kernel);
    return ((bits >> 4) ^ (bits >> 10)) & (kSlots - 1);
  }
};

KernelTable buildKernelTable() noexcept {
  KernelTable table{};
  for (int i = 0; i < 16; ++i) {
    std::size_t slot = KernelTable::slotOf(kRenderKernels[i]);
    while (table.keys[slot] != nullptr) slot = (slot + 1) & (KernelTable::kSlots - 1);
    table.keys[slot] = kRenderKernels[i];
    table.indexes[slot] = static_cast<std::int8_t>(i);
  }
  return table;
}

const KernelTable kKernelTable = buildKernelTable();

}  // namespace

int renderKernelIndex(RenderKernel kernel) noexcept {
  if (kernel == nullptr) return -1;
  for (std::size_t slot = KernelTable::slotOf(kernel);;
       slot = (slot + 1) & (KernelTable::kSlots - 1)) {
    if (kKernelTable.keys[slot] == kernel) return kKernelTable.indexes[slot];
    if (kKernelTable.keys[slot] == nullptr) return -1;
  }
}

RenderKernel chooseKernel(bool reverse, bool stereo, bool resampled, bool filtered) noexcept {
  return kRenderKernels[(reverse ? 1 : 0) | (stereo ? 2 : 0) | (resampled ? 4 : 0) |
                        (filtered ? 8 : 0)];
}

}  // namespace korval
