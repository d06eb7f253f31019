// The wide set's own building block: a settled voice's resampled frames
// eight at a time, one frame to a lane of an AVX2 register. Only to be
// called where the processor has AVX2 and fused multiply-add.
//
// Threads: audio thread only; nothing here allocates or blocks.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "voice/kernel_primitives.h"
#include "voice/render_kernels.h"

namespace korval::kernels {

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

// The cubics of a run of eight, with the multiplications fused into the
// additions they feed, written out one by one: every frame of a settled
// resampled voice in the wide set goes through these, so each comes out the
// same whatever run it falls in. Taps s[0] .. s[3] are f[-1] .. f[2].
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void fusedMonoCubic(
    const __m256 (&s)[4], const __m256& t, FrameBlock& y) noexcept {
  const __m256 sm1 = s[0], s0 = s[1], s1 = s[2], s2 = s[3];
  const __m256 a = (s1 - sm1) * 0.5f;
  const __m256 b = sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f;
  const __m256 c = (3.0f * (s0 - s1) - sm1 + s2) * 0.5f;
  y = _mm256_fmadd_ps(t, _mm256_fmadd_ps(t, _mm256_fmadd_ps(t, c, b), a), s0);
}

// A stereo channel's cubic from the Catmull-Rom weights both channels
// share.
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void fusedStereoCubic(
    const CubicWeights<FrameBlock>& w, const __m256 (&s)[4], FrameBlock& y) noexcept {
  y = _mm256_fmadd_ps(s[0], w.w0,
                      _mm256_fmadd_ps(s[2], w.w2, _mm256_fmadd_ps(s[1], w.w1, s[3] * w.w3)));
}

// Taps f[-1] .. f[2] of eight frames, each lane's read on its own.
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void tapsOfLanes(
    const std::int16_t* f, const std::int32_t (&index)[8], __m256 (&s)[4]) noexcept {
  alignas(32) float taps[4][8];
  for (int q = 0; q < 8; ++q)
    for (int k = 0; k < 4; ++k) taps[k][q] = static_cast<float>(f[index[q] - 1 + k]);
  for (int k = 0; k < 4; ++k) s[k] = _mm256_load_ps(taps[k]);
}

// The first lanes frames of a run of eight at full scale, times gain: added
// into l and r from frame j, or for the filter lanes stored in their rows.
template <bool Stereo, bool Gather>
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void storeEight(
    const FrameBlock& yL, const FrameBlock& yR, const __m256& gain, float* l, float* r,
    std::int32_t j, std::int32_t lanes) noexcept {
  constexpr std::int32_t out = Gather ? kGatherStride : 1;
  if constexpr (Gather) {
    const __m256 xL = yL * gain;
    const __m256 xR = yR * gain;
    float* row = l + j * out;
    if (Stereo && r == l + 1 && lanes == 8) {
      // The right channel's column next to the left's: two floats a row.
      const __m256 low = _mm256_unpacklo_ps(xL, xR);   // frames 0, 1 | 4, 5
      const __m256 high = _mm256_unpackhi_ps(xL, xR);  // frames 2, 3 | 6, 7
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
      for (int q = 0; q < lanes; ++q) {
        row[q * out] = xL[q];
        if constexpr (Stereo) r[(j + q) * out] = xR[q];
      }
    }
  } else if (lanes == 8) {
    // The left channel is stored before the right one is read, in case a
    // host hands one buffer for both.
    _mm256_storeu_ps(l + j, _mm256_fmadd_ps(yL, gain, _mm256_loadu_ps(l + j)));
    _mm256_storeu_ps(r + j, _mm256_fmadd_ps(yR, gain, _mm256_loadu_ps(r + j)));
  } else {
    alignas(32) float o[8] = {};
    for (int q = 0; q < lanes; ++q) o[q] = l[j + q];
    _mm256_store_ps(o, _mm256_fmadd_ps(yL, gain, _mm256_load_ps(o)));
    for (int q = 0; q < lanes; ++q) l[j + q] = o[q];
    for (int q = 0; q < lanes; ++q) o[q] = r[j + q];
    _mm256_store_ps(o, _mm256_fmadd_ps(yR, gain, _mm256_load_ps(o)));
    for (int q = 0; q < lanes; ++q) r[j + q] = o[q];
  }
}

// Eight frames' cubics from the taps that taps(f, s) reads for each
// channel, at fractions t, stored as storeEight does.
template <bool Stereo, bool Gather, typename Taps>
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE void renderEight(
    const Taps& taps, const std::int16_t* first, const std::int16_t* second, const __m256& t,
    const __m256& gain, float* l, float* r, std::int32_t j, std::int32_t lanes) noexcept {
  __m256 s[4];
  FrameBlock yL, yR;
  taps(first, s);
  if constexpr (Stereo) {
    const CubicWeights<FrameBlock> w(t);
    fusedStereoCubic(w, s, yL);
    taps(second, s);
    fusedStereoCubic(w, s, yR);
  } else {
    fusedMonoCubic(s, t, yL);
    yR = yL;
  }
  storeEight<Stereo, Gather>(yL, yR, gain, l, r, j, lanes);
}

// A settled voice's run of resampled frames in the wide set, eight frames
// at a time, one frame to a lane, each lane with the same fused arithmetic
// (the run's last frames too, with idle lanes), so that a frame's value
// does not depend on where a call starts or ends: at amplitude a into l and
// r (added, or stored a row apart for the filter lanes). Frames a step or
// so apart share their taps, so the taps come from a load or two per
// channel (EightTaps) instead of a load per frame and a transposition; the
// rest, and a run whose taps lie further apart (steps above about 1.7),
// reads each lane's taps on its own. The words read stay inside the frames
// and their guard words (one before, two after). Renders every frame and
// moves the position past them; answers the frames.
//
// Inside: the whole run lies well inside the frames with a step of at most
// 1.3, so that no position needs holding at the last frame, every four
// frames' taps lie within eight words, and those words within the frames.
template <bool Reverse, bool Stereo, bool Gather, bool Inside>
__attribute__((target("avx2,fma"))) KORVAL_ALWAYS_INLINE std::int32_t runOfEights(
    const std::int16_t* first, const std::int16_t* second, std::int32_t lastFrame, double& position,
    double signedStep, float a, float* l, float* r, std::int32_t frames) noexcept {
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
    renderEight<Stereo, Gather>(
        [&](const std::int16_t* f, __m256(&taps)[4])
            __attribute__((target("avx2,fma"), always_inline)) { tapsOfEight(plan, f, taps); },
        first, second, t, gain, l, r, j, 8);
  }
  // The rest, and a run whose taps lie further apart than the loads above
  // reach: the same arithmetic, with each lane's taps read on their own and
  // the lanes past the run's end idle at its last position.
  for (; j < frames; j += 8) {
    const std::int32_t lanes = std::min(frames - j, 8);
    alignas(32) double at[8];
    for (int q = 0; q < 8; ++q) {
      at[q] = p;
      if (q + 1 < lanes) p += signedStep;
    }
    p += signedStep;
    alignas(32) std::int32_t index[8];
    alignas(32) float fraction[8];
    for (int q = 0; q < 8; ++q) {
      const std::int32_t i = std::min(static_cast<std::int32_t>(at[q]), lastFrame);
      index[q] = i;
      fraction[q] = static_cast<float>(at[q] - i);
    }
    const __m256 t = _mm256_load_ps(fraction);
    renderEight<Stereo, Gather>(
        [&](const std::int16_t* f, __m256(&taps)[4])
            __attribute__((target("avx2,fma"), always_inline)) { tapsOfLanes(f, index, taps); },
        first, second, t, gain, l, r, j, lanes);
  }
  position = p;
  return frames;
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

}  // namespace korval::kernels
