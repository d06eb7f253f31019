// The render kernel: one template over the four features (direction,
// channels, rate, filter), which each kernel set instantiates sixteen
// times for its own instruction set.
//
// A call renders in chunks that end exactly where the position passes the
// sample's edge or the loop's end, so the per-frame loops carry no boundary
// test; all wrapping happens between chunks. Everything the loops touch is
// copied into locals first (position, amplitude, filter state), so the
// compiler keeps it in registers while it writes the output buffers. A
// settled voice without filter or resampling whose call meets no edge and
// no loop's end, the usual sustained voice, skips the chunks altogether
// (renderSettledRun, which the sets try first).
//
// Threads: audio thread only; never allocates, never blocks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "voice/kernel_primitives.h"
#include "voice/kernel_primitives_wide.h"
#include "voice/ladder_step.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval::kernels {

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
  // is dropped at the next control tick, which also keeps it from ever
  // decaying into denormals; a voice whose amplitude has arrived then
  // renders with a constant one.
  // Held to 0..1, so that the distance never grows or changes sign,
  // whatever step a caller passes. The distance comes from the voice as the
  // last call left it (voice/amplitude_glide.h).
  const float smoothing = std::clamp(0.005f * playbackStep, 0.0f, 1.0f);
  const float decay = 1.0f - smoothing;
  const float target = glideTargetOf(voice);
  float distance = glideAtStart(voice, target);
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

  // The sample value(s) at a fractional position, at full scale: the
  // four-frame code's arithmetic in all four lanes, so that a frame comes
  // out the same to the bit whether it falls among four or alone at the
  // end of a call (the wide set's compiler fuses the operations of a
  // separate single-frame form its own way).
  [[maybe_unused]] auto interpolate = [&](double at, float& xL, float& xR)
      __attribute__((always_inline)) {
    const double positions[4] = {at, at, at, at};
    FrameQuad yL, yR;
    interpolateFour<Stereo>(first, second, positions, lastFrame, yL, yR);
    xL = yL[0];
    xR = yR[0];
  };
  // The values at the next four positions from p on, a frame to a lane;
  // moves p past them.
  [[maybe_unused]] auto interpolateNextFour = [&](double signedStep, FrameQuad& yL, FrameQuad& yR)
      __attribute__((always_inline)) {
    double positions[4];
    for (int q = 0; q < 4; ++q) {
      positions[q] = p;
      p += signedStep;
    }
    interpolateFour<Stereo>(first, second, positions, lastFrame, yL, yR);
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
      // cubics into the outputs (for the filter lanes, into their rows). The
      // wide set runs every frame eight at a time instead.
      const double signedStep = Reverse ? -step : step;
      const float a = target;
      std::int32_t j = 0;
      if constexpr (Wide)
        j = settledRunOfEights<Reverse, Stereo, Gather>(first, second, lastFrame, p, signedStep, a,
                                                        l, r, chunk);
      for (; j + 4 <= chunk; j += 4) {
        FrameQuad yL, yR;
        interpolateNextFour(signedStep, yL, yR);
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
          FrameQuad yL, yR;
          interpolateNextFour(signedStep, yL, yR);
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

  keepGlide(voice, target, distance);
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

}  // namespace korval::kernels
