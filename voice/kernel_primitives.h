// The building blocks of the render kernels: the chunk arithmetic, blocks
// of frames side by side in vector registers, the settled run of a
// sustained voice, the cubic interpolation and the prefetch of the next
// tick's frames. Each of the two kernel sets inlines them into its own
// kernels, so every set is compiled in one piece for its own instruction
// set.
//
// Threads: audio thread only; nothing here allocates or blocks.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "content/sample_cache.h"
#include "voice/amplitude_glide.h"
#include "voice/voices.h"

// Everything a kernel runs per frame is inlined into it: an out-of-line
// copy would be compiled for the portable instruction set only.
#define KORVAL_ALWAYS_INLINE inline __attribute__((always_inline))

namespace korval::kernels {

constexpr float kFrameScale = 1.0f / 32768.0f;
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
  const float target = glideTargetOf(voice);
  if (glideAtStart(voice, target) != 0.0f) return false;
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
  keepGlide(voice, target, 0.0f);
  voice.position = after;
  prefetchFrames<Reverse, Stereo>(first, second, static_cast<std::int32_t>(after),
                                  count < entry->length ? count : entry->length, entry->length);
  return true;
}

// playbackStep is the step of 44.1 kHz content; a sample recorded at
// another rate steps by its rate over 44,100 times that, so it plays at its
// own speed and pitch (exactly 1 for 44.1 kHz content). A rate outside what
// audio is recorded at (a damaged record) plays as 44.1 kHz.
KORVAL_ALWAYS_INLINE double contentRateFactor(const SampleEntry& entry) noexcept {
  if (entry.sampleRate < 1000 || entry.sampleRate > 1000000) return 1.0;
  return static_cast<double>(entry.sampleRate) / 44100.0;
}

// Four-point cubic Hermite (Catmull-Rom) interpolation for four frames at
// once, one frame to a lane: through taps f[-1] .. f[2] at fraction t
// between f[0] and f[1]. Every frame of the portable set, and every frame
// of a gliding voice in the wide set, runs through these lanes (a single
// one in all four), so a run gives the same values whichever way it is
// cut. The frames are scaled to full scale after the cubic rather than
// before: scaling by a power of two commutes exactly with every step of it.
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

// The Catmull-Rom weights of taps f[-1] .. f[2] at fractions t, a frame to
// a lane: the cubic of the stereo frames, whose two channels share i and t
// (the same polynomial, summed in another order).
// (Vectors go by reference: by value, a 32-byte vector would be passed
// differently in the two sets.)
template <typename Floats>
struct CubicWeights {
  Floats w0, w1, w2, w3;
  KORVAL_ALWAYS_INLINE explicit CubicWeights(const Floats& t) noexcept {
    const Floats t2 = t * t;
    const Floats t3 = t2 * t;
    w0 = -0.5f * t + t2 - 0.5f * t3;
    w1 = 1.0f - 2.5f * t2 + 1.5f * t3;
    w2 = 0.5f * t + 2.0f * t2 - 1.5f * t3;
    w3 = 0.5f * (t3 - t2);
  }
  KORVAL_ALWAYS_INLINE void apply(const Floats& sm1, const Floats& s0, const Floats& s1,
                                  const Floats& s2, Floats& y) const noexcept {
    y = (sm1 * w0 + s1 * w2) + (s0 * w1 + s2 * w3);
  }
};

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
    const CubicWeights<FrameQuad> w(t);
    w.apply(sm1, s0, s1, s2, yL);
    yL = yL * kFrameScale;
    tapsOfFour(second, i, sm1, s0, s1, s2);
    w.apply(sm1, s0, s1, s2, yR);
    yR = yR * kFrameScale;
  } else {
    yL = (s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                             t * ((3.0f * (s0 - s1) - sm1 + s2) * 0.5f)))) *
         kFrameScale;
    yR = FrameQuad{};
  }
}

}  // namespace korval::kernels
