// The filter lanes, compiled once for SSE (four lanes) and once for AVX2 and
// fused multiply-add (eight lanes).
#include "voice/filter_lanes.h"

#include <cstring>

namespace korval {
namespace {

#define KORVAL_ALWAYS_INLINE inline __attribute__((always_inline))

// The coefficients of a register of channels, one per lane.
template <typename V>
struct LaneCoefficients {
  V feedback, k, p, noiseDepth;
  // The wide set's stage coefficients as straight functions of the
  // generator's state s, taken as a signed number (s - 2^31):
  // k × m = kSlope × (s - 2^31) + kBase, and the same for p.
  V kSlope, kBase, pSlope, pBase;
  struct {
    V u, y1, y2, y3, y4;
  } mix;
};

// The generator's state as a float, rounded once as the one-channel
// conversion rounds it: the high and the low half are each exact as floats,
// so their sum is the state rounded once, in whatever mode is set.
// (Registers go by reference: by value, a 32-byte vector would be passed
// differently in the two sets.)
template <typename V, typename I, typename U>
KORVAL_ALWAYS_INLINE void stateAsFloat(const U& seed, V& out) noexcept {
  const V high = __builtin_convertvector(__builtin_convertvector(seed >> 16, I), V);
  const V low = __builtin_convertvector(__builtin_convertvector(seed & 0xFFFFu, I), V);
  out = high * 65536.0f + low;
}

// Frames per pass of the lanes: their samples are laid out a frame to a
// register first, so that the ladder's loop reads and writes one register
// per frame instead of assembling it lane by lane.
constexpr std::int32_t kPassFrames = 64;

// One register's channels: its state, coefficients and generator, one lane
// per channel.
template <typename V, typename U>
struct LaneRegister {
  V su, sy1, sy2, sy3, sy4;
  LaneCoefficients<V> c;
  U seed, multiplier, increment;
};

// Runs R registers of W lanes together: each register's ladder is a chain
// of dependent operations, and the chains of several registers overlap in
// the processor where one alone would leave it waiting.
// Fused (the wide set): the noisy stage coefficients are formed with two
// fused multiply-adds from the generator's state, rounded differently from
// the one-channel filter's steps but within its last bits.
template <typename V, typename I, typename U, int W, int R, bool Fused>
KORVAL_ALWAYS_INLINE void runRegisters(FilterLaneJob* const* lanes, std::int32_t frames) noexcept {
  LaneRegister<V, U> g[R] = {};
  for (int r = 0; r < R; ++r) {
    for (int i = 0; i < W; ++i) {
      const FilterLaneJob* job = lanes[r * W + i];
      if (job == nullptr) {
        // An idle lane filters silence with its state at rest.
        g[r].multiplier[i] = 1u;
        continue;
      }
      const LadderState s = LadderState::of(*job->state);
      g[r].su[i] = s.u, g[r].sy1[i] = s.y1, g[r].sy2[i] = s.y2, g[r].sy3[i] = s.y3;
      g[r].sy4[i] = s.y4;
      const LadderCoefficients& k = job->coefficients;
      LaneCoefficients<V>& c = g[r].c;
      c.feedback[i] = k.feedback, c.k[i] = k.k, c.p[i] = k.p, c.noiseDepth[i] = k.noiseDepth;
      c.mix.u[i] = k.mix.u, c.mix.y1[i] = k.mix.y1, c.mix.y2[i] = k.mix.y2;
      c.mix.y3[i] = k.mix.y3, c.mix.y4[i] = k.mix.y4;
      if constexpr (Fused) {
        // m = 1 + (s × scale - 1) × depth, with s = (s - 2^31) + 2^31.
        const float bias = 2147483648.0f * kNoiseScale - 1.0f;
        c.kSlope[i] = k.k * k.noiseDepth * kNoiseScale;
        c.kBase[i] = k.k * (1.0f + bias * k.noiseDepth);
        c.pSlope[i] = k.p * k.noiseDepth * kNoiseScale;
        c.pBase[i] = k.p * (1.0f + bias * k.noiseDepth);
      }
      // The lane holds the state of its next draw, already taken.
      g[r].seed[i] = noiseStep(job->seed);
      const NoiseJump jump = noiseJump(job->drawStride);
      g[r].multiplier[i] = jump.multiplier;
      g[r].increment[i] = jump.increment;
    }
  }
  // A register whose channels lie side by side reads and writes them in
  // place; the others go through a block laid out a frame to a register.
  float* direct[R];
  std::int32_t directStride[R];
  for (int r = 0; r < R; ++r) {
    const FilterLaneJob* first = lanes[r * W];
    direct[r] = first ? first->samples : nullptr;
    directStride[r] = first ? first->sampleStride : 0;
    for (int i = 1; i < W && direct[r]; ++i) {
      const FilterLaneJob* job = lanes[r * W + i];
      if (!job || job->samples != first->samples + i || job->sampleStride != first->sampleStride)
        direct[r] = nullptr;
    }
  }
  alignas(32) V block[kPassFrames][R];
  for (std::int32_t done = 0; done < frames; done += kPassFrames) {
    const std::int32_t n = frames - done < kPassFrames ? frames - done : kPassFrames;
    for (int r = 0; r < R; ++r) {
      if (direct[r]) continue;
      for (int i = 0; i < W; ++i) {
        const FilterLaneJob* job = lanes[r * W + i];
        for (std::int32_t j = 0; j < n; ++j)
          block[j][r][i] = job ? job->samples[(done + j) * job->sampleStride] : 0.0f;
      }
    }
    for (std::int32_t j = 0; j < n; ++j) {
#pragma GCC unroll 4
      for (int r = 0; r < R; ++r) {
        LaneRegister<V, U>& q = g[r];
        float* at = direct[r] ? direct[r] + (done + j) * directStride[r] : nullptr;
        V x;
        if (at)
          std::memcpy(&x, at, sizeof x);
        else
          x = block[j][r];
        V y;
        if constexpr (Fused) {
          const V state = __builtin_convertvector(reinterpret_cast<I>(q.seed ^ 0x80000000u), V);
          const V kk = state * q.c.kSlope + q.c.kBase;
          const V pp = state * q.c.pSlope + q.c.pBase;
          q.seed = q.seed * q.multiplier + q.increment;
          ladderAdvanceScaled(q.su, q.sy1, q.sy2, q.sy3, q.sy4, x, kk, pp, q.c, y);
        } else {
          V state;
          stateAsFloat<V, I, U>(q.seed, state);
          const V m = 1.0f + (state * kNoiseScale - 1.0f) * q.c.noiseDepth;
          q.seed = q.seed * q.multiplier + q.increment;
          ladderAdvance(q.su, q.sy1, q.sy2, q.sy3, q.sy4, x, m, q.c, y);
        }
        if (at)
          std::memcpy(at, &y, sizeof y);
        else
          block[j][r] = y;
      }
    }
    for (int r = 0; r < R; ++r) {
      if (direct[r]) continue;
      for (int i = 0; i < W; ++i) {
        FilterLaneJob* job = lanes[r * W + i];
        if (job == nullptr) continue;
        for (std::int32_t j = 0; j < n; ++j)
          job->samples[(done + j) * job->sampleStride] = block[j][r][i];
      }
    }
  }
  for (int r = 0; r < R; ++r) {
    const LaneRegister<V, U>& q = g[r];
    for (int i = 0; i < W; ++i) {
      if (lanes[r * W + i] == nullptr) continue;
      LadderState{q.su[i], q.sy1[i], q.sy2[i], q.sy3[i], q.sy4[i]}.storeInto(
          *lanes[r * W + i]->state);
    }
  }
}

template <typename V, typename I, typename U, int W, int R, bool Fused>
KORVAL_ALWAYS_INLINE void runAll(FilterLaneJob* jobs, int jobCount, std::int32_t frames) noexcept {
  for (int first = 0; first < jobCount; first += W * R) {
    FilterLaneJob* lanes[W * R];
    for (int i = 0; i < W * R; ++i) lanes[i] = first + i < jobCount ? &jobs[first + i] : nullptr;
    // A last pass of a single register runs alone.
    if (jobCount - first <= W)
      runRegisters<V, I, U, W, 1, Fused>(lanes, frames);
    else
      runRegisters<V, I, U, W, R, Fused>(lanes, frames);
  }
}

using NarrowFloats = float __attribute__((vector_size(16)));
using NarrowInts = std::int32_t __attribute__((vector_size(16)));
using NarrowWords = std::uint32_t __attribute__((vector_size(16)));
using WideFloats = float __attribute__((vector_size(32)));
using WideInts = std::int32_t __attribute__((vector_size(32)));
using WideWords = std::uint32_t __attribute__((vector_size(32)));

// Registers run together: as many as keep the processor busy without
// running out of registers for their state.
constexpr int kNarrowRegisters = 2;
constexpr int kWideRegisters = 2;

void runNarrow(FilterLaneJob* jobs, int jobCount, std::int32_t frames) noexcept {
  runAll<NarrowFloats, NarrowInts, NarrowWords, 4, kNarrowRegisters, false>(jobs, jobCount, frames);
}

__attribute__((target("avx2,fma"))) void runWide(FilterLaneJob* jobs, int jobCount,
                                                 std::int32_t frames) noexcept {
  runAll<WideFloats, WideInts, WideWords, 8, kWideRegisters, true>(jobs, jobCount, frames);
}

}  // namespace

int filterLaneWidth(bool wide) noexcept { return wide ? 8 : 4; }

void runFilterLanes(FilterLaneJob* jobs, int jobCount, std::int32_t frames, bool wide) noexcept {
  if (jobs == nullptr || jobCount <= 0 || frames <= 0) return;
  if (wide)
    runWide(jobs, jobCount, frames);
  else
    runNarrow(jobs, jobCount, frames);
}

}  // namespace korval
