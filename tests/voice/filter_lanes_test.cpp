// The filter lanes against the one-voice filter, and the voice pool's
// rendering through them against every voice rendered by its own kernel.
#include "voice/filter_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "host/platform/fp_modes.h"
#include "voice/amplitude_glide.h"
#include "voice/render_kernels.h"
#include "tests/support/test_sample.h"
#include "voice/voices.h"

namespace korval::test {
namespace {

TEST(NoiseJump, EqualsDrawingThatManyValues) {
  for (std::uint32_t n : {0u, 1u, 2u, 3u, 96u, 1000u, 65537u}) {
    std::uint32_t seed = kNoiseSeedStart;
    for (std::uint32_t i = 0; i < n; ++i) ladderNoise(seed);
    EXPECT_EQ(noiseAfter(kNoiseSeedStart, n), seed) << n << " draws";
  }
}

struct LaneVoice {
  int channels, type, slope;
  float cutoff, resonance, noise;
};

VoiceFilter filterOf(const LaneVoice& v) {
  VoiceFilter f{};
  f.sampleRate = 44100.0f;
  f.channels = v.channels;
  f.type = v.type;
  f.slope = v.slope;
  f.setResonance(v.resonance);
  f.setNoiseAmount(v.noise);
  f.setCutoff(v.cutoff);
  return f;
}

float input(int voice, int channel, int frame) {
  return 0.6f * std::sin(0.05f * frame * (voice + 1) + channel) +
         0.3f * std::cos(0.31f * frame + voice);
}

// Voices of every mode, mono and stereo, side by side in the lanes, over
// several calls: each channel comes out as the one-voice filter makes it
// when the voices run one after the other on the shared generator, bit for
// bit in the portable set. Seventeen channels leave idle lanes in both
// sets.
TEST(FilterLanes, EachLaneIsTheOneVoiceFilter) {
  const LaneVoice voices[] = {
      {2, 0, 0, 800.0f, 0.9f, 0.27f},    {1, 0, 1, 3000.0f, 1.0f, 0.3f},
      {2, 1, 0, 12000.0f, 0.4f, 0.1f},   {2, 1, 1, 150.0f, 0.95f, 0.3f},
      {1, 2, 0, 5000.0f, 0.7f, 0.21f},   {2, 2, 1, 22050.0f, 1.0f, 0.3f},
      {2, 3, 0, 2500.0f, 0.0f, 0.0f},    {1, 3, 1, 440.0f, 0.8f, 0.24f},
      {2, 0, 1, 9000.0f, 0.6f, 0.18f},   {1, 1, 0, 60.0f, 0.3f, 0.09f},
      {1, 2, 1, 18000.0f, 0.85f, 0.25f},
  };
  constexpr int kVoices = sizeof voices / sizeof voices[0];
  for (bool wide : {false, true}) {
    if (wide && !wideSetRuns()) continue;
    for (std::int32_t frames : {45, 1, 64, 130}) {
      SCOPED_TRACE(testing::Message()
                   << (wide ? "wide" : "portable") << ", " << frames << " frames per call");
      std::vector<VoiceFilter> reference, laned;
      for (const LaneVoice& v : voices)
        reference.push_back(filterOf(v)), laned.push_back(filterOf(v));
      std::uint32_t referenceSeed = kNoiseSeedStart, seed = kNoiseSeedStart;
      AudioFpModes fpModes;
      for (int call = 0; call < 3; ++call) {
        std::vector<std::vector<float>> expected, samples;
        std::vector<FilterLaneJob> jobs;
        for (int v = 0; v < kVoices; ++v) {
          const int channels = voices[v].channels;
          for (int c = 0; c < channels; ++c) {
            samples.emplace_back(static_cast<std::size_t>(frames));
            for (std::int32_t j = 0; j < frames; ++j)
              samples.back()[static_cast<std::size_t>(j)] = input(v, c, call * frames + j);
          }
          const std::size_t first = samples.size() - static_cast<std::size_t>(channels);
          // The reference: the voice alone, frame by frame, left first.
          expected.push_back(samples[first]);
          if (channels == 2) expected.push_back(samples[first + 1]);
          VoiceFilter& f = reference[static_cast<std::size_t>(v)];
          for (std::int32_t j = 0; j < frames; ++j) {
            float& l = expected[first][static_cast<std::size_t>(j)];
            if (channels == 2)
              f.filterSamplePair(l, expected[first + 1][static_cast<std::size_t>(j)],
                                 referenceSeed);
            else
              f.filterSample(l, referenceSeed);
          }
          for (int c = 0; c < channels; ++c)
            jobs.push_back({&laned[static_cast<std::size_t>(v)].state[c],
                            LadderCoefficients(laned[static_cast<std::size_t>(v)]), nullptr, 1,
                            noiseAfter(seed, static_cast<std::uint32_t>(c)),
                            static_cast<std::uint32_t>(channels)});
          seed = noiseAfter(seed, static_cast<std::uint32_t>(frames * channels));
        }
        for (std::size_t k = 0; k < jobs.size(); ++k) jobs[k].samples = samples[k].data();
        runFilterLanes(jobs.data(), static_cast<int>(jobs.size()), frames, wide);
        ASSERT_EQ(seed, referenceSeed);
        for (std::size_t k = 0; k < samples.size(); ++k) {
          for (std::int32_t j = 0; j < frames; ++j) {
            const float got = samples[k][static_cast<std::size_t>(j)];
            const float want = expected[k][static_cast<std::size_t>(j)];
            if (wide)
              ASSERT_NEAR(got, want, 1e-4f)
                  << "call " << call << " channel " << k << " frame " << j;
            else
              ASSERT_EQ(got, want) << "call " << call << " channel " << k << " frame " << j;
          }
        }
      }
      if (!wide) {
        for (int v = 0; v < kVoices; ++v) {
          for (int c = 0; c < voices[v].channels; ++c) {
            const FilterChannelState& a = laned[static_cast<std::size_t>(v)].state[c];
            const FilterChannelState& b = reference[static_cast<std::size_t>(v)].state[c];
            EXPECT_EQ(a.y4, b.y4);
            EXPECT_EQ(a.previousU, b.previousU);
            for (int m = 0; m < 8; ++m) EXPECT_EQ(a.modes[m], b.modes[m]) << "mode " << m;
          }
        }
      }
    }
  }
}

// Four samples (mono, stereo, mono, stereo) recorded at the given rate.
std::vector<std::unique_ptr<TestSample>> poolSamples(std::int32_t rate) {
  std::vector<std::unique_ptr<TestSample>> samples;
  for (std::uint32_t k = 0; k < 4; ++k) {
    std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(700, 40 + k)};
    if (k % 2) channels.push_back(scrambledFrames(700, 50 + k));
    samples.push_back(std::make_unique<TestSample>(channels, rate));
  }
  return samples;
}

// A pool of voices of every kind (filtered or not, mono or stereo, either
// direction, resampled or not, settled or gliding, a one-shot that ends a
// few frames into the second stretch of 48, an idle slot), each with its
// own generator.
std::vector<VoiceSlot> everyKindOfVoice(const std::vector<std::unique_ptr<TestSample>>& samples) {
  std::vector<VoiceSlot> pool(kVoiceCount);
  for (int i = 0; i < kVoiceCount; ++i) {
    VoiceSlot& v = pool[static_cast<std::size_t>(i)];
    const bool stereo = i % 3 != 0, reverse = i % 5 == 1, resampled = i % 4 != 3;
    const bool filtered = i % 7 != 2;
    // Samples 0 and 2 are mono, 1 and 3 stereo.
    SampleEntry& entry = samples[static_cast<std::size_t>((stereo ? 1 : 0) + 2 * (i % 2))]->entry;
    v = VoiceSlot{};
    const float length = static_cast<float>(entry.length);
    v.state = i == 13 ? VoiceState::Idle : VoiceState::Sustain;
    v.held = true;
    v.sample = &entry;
    // A third of the voices have arrived at their amplitude, the others
    // glide towards it.
    v.targetAmplitude = 0.3f + 0.01f * i;
    v.amplitude = i % 3 == 1 ? v.targetAmplitude : 0.1f * (i % 5);
    v.sampleEnd = reverse ? 0.0f : length;
    v.sampleStart = reverse ? length : 0.0f;
    v.loopStart = reverse ? length * 0.8f : length * 0.2f;
    v.loopEnd = reverse ? length * 0.2f : length * 0.8f;
    v.position = v.loopStart + (reverse ? -3.0 * i - 0.5 : 3.0 * i + 0.25);
    // Voice 20 ends a few frames into the second call.
    v.oneShot = i == 20;
    if (v.oneShot) v.position = reverse ? v.loopEnd + 60.0 : v.loopEnd - 60.0;
    v.outputIndex = 2 * (i % 4);
    v.filterOn = filtered;
    v.filter.sampleRate = 44100.0f;
    v.filter.channels = stereo ? 2 : 1;
    v.filter.type = i % 4;
    v.filter.slope = (i / 4) % 2;
    v.filter.setResonance(0.5f + 0.01f * i);
    v.filter.setNoiseAmount(0.2f);
    v.filter.setCutoff(500.0f + 250.0f * i);
    v.kernel = chooseKernel(reverse, stereo, resampled, filtered);
    v.noiseSeed = noiseAfter(kNoiseSeedStart, static_cast<std::uint32_t>(1000 * i));
  }
  return pool;
}

// A pool of voices of every kind renders through the lanes exactly as each
// voice rendered by its own kernel in slot order, sums and each voice's
// generator included.
TEST(VoicePool, RendersAsEveryVoiceByItsOwnKernel) {
  const auto samples = poolSamples(44100);
  const std::vector<VoiceSlot> pool = everyKindOfVoice(samples);
  const float step = 44100.0f / 48000.0f;
  for (bool wide : {false, true}) {
    if (wide && !wideSetRuns()) continue;
    SCOPED_TRACE(wide ? "wide" : "portable");
    std::vector<VoiceSlot> a = pool, b = pool;
    std::vector<std::vector<float>> outA(kOutputCount, std::vector<float>(200, 0.5f));
    std::vector<std::vector<float>> outB = outA;
    float* pa[kOutputCount];
    float* pb[kOutputCount];
    for (int c = 0; c < kOutputCount; ++c)
      pa[c] = outA[static_cast<std::size_t>(c)].data(),
      pb[c] = outB[static_cast<std::size_t>(c)].data();
    AudioFpModes fpModes;
    for (std::int32_t offset = 0; offset < 192; offset += 48) {
      renderVoicePoolWith(wide, a.data(), kVoiceCount, pa, offset, 48, step);
      for (VoiceSlot& v : b) {
        if (v.state == VoiceState::Idle) continue;
        renderKernelSet(wide)[v.kernel](v, pb + v.outputIndex, offset, 48, step, v.noiseSeed);
      }
    }
    EXPECT_EQ(a[20].state, VoiceState::Idle) << "the one-shot voice ended";
    for (int c = 0; c < kOutputCount; ++c)
      for (int j = 0; j < 200; ++j) {
        if (wide)
          ASSERT_NEAR(outA[c][j], outB[c][j], 1e-4f) << "output " << c << " frame " << j;
        else
          ASSERT_EQ(outA[c][j], outB[c][j]) << "output " << c << " frame " << j;
      }
    for (int i = 0; i < kVoiceCount; ++i) {
      EXPECT_EQ(a[i].position, b[i].position) << "voice " << i;
      EXPECT_EQ(a[i].amplitude, b[i].amplitude) << "voice " << i;
      EXPECT_EQ(a[i].noiseSeed, b[i].noiseSeed) << "voice " << i << " drew as many values";
    }
  }
}

// The pool renders the same to the last bit however the stretch between
// two control ticks is cut into calls (as a host's block ends cut it):
// every kind of voice, gliding towards targets that move at some ticks,
// filters whose cutoff moves at every tick, with 44.1 kHz content at 48
// and 96 kHz and 48 kHz content at 44.1 kHz, in both kernel sets.
TEST(VoicePool, RendersTheSameHoweverATicksStretchIsCut) {
  struct Case {
    const char* name;
    std::int32_t contentRate;
    float hostRate;
  };
  const Case cases[] = {{"44.1 kHz content at 48 kHz", 44100, 48000.0f},
                        {"44.1 kHz content at 96 kHz", 44100, 96000.0f},
                        {"48 kHz content at 44.1 kHz", 48000, 44100.0f}};
  const std::int32_t cuts[] = {1, 7, 3, 13, 2, 4, 8, 5, 9, 6, 11, 16};
  constexpr int kTicks = 14;
  for (const Case& c : cases) {
    const auto samples = poolSamples(c.contentRate);
    const std::vector<VoiceSlot> pool = everyKindOfVoice(samples);
    const float step = 44100.0f / c.hostRate;
    // The tick grid of the host rate: tick t ends at frame t × rate / 1000.
    auto tickEnd = [&](int t) { return static_cast<std::int32_t>(t * c.hostRate / 1000.0f); };
    const std::int32_t frames = tickEnd(kTicks);
    for (bool wide : {false, true}) {
      if (wide && !wideSetRuns()) continue;
      SCOPED_TRACE(testing::Message() << c.name << (wide ? ", wide" : ", portable"));
      std::vector<VoiceSlot> whole = pool, cut = pool;
      std::vector<std::vector<float>> outWhole(kOutputCount, std::vector<float>(frames, 0.25f));
      std::vector<std::vector<float>> outCut = outWhole;
      float* pw[kOutputCount];
      float* pc[kOutputCount];
      for (int o = 0; o < kOutputCount; ++o)
        pw[o] = outWhole[static_cast<std::size_t>(o)].data(),
        pc[o] = outCut[static_cast<std::size_t>(o)].data();
      AudioFpModes fpModes;
      std::size_t nextCut = 0;
      for (int t = 0; t < kTicks; ++t) {
        for (std::vector<VoiceSlot>* voices : {&whole, &cut}) {
          for (int i = 0; i < kVoiceCount; ++i) {
            VoiceSlot& v = (*voices)[static_cast<std::size_t>(i)];
            if ((t + i) % 4 == 0)
              v.targetAmplitude = 0.05f + 0.07f * static_cast<float>((t * 7 + i) % 11);
            v.filter.setCutoff(400.0f + 37.0f * static_cast<float>(t) +
                               250.0f * static_cast<float>(i));
            startTickGlide(v);
          }
        }
        const std::int32_t from = tickEnd(t), to = tickEnd(t + 1);
        renderVoicePoolWith(wide, whole.data(), kVoiceCount, pw, from, to - from, step);
        for (std::int32_t at = from; at < to;) {
          const std::int32_t n = std::min(cuts[nextCut++ % std::size(cuts)], to - at);
          renderVoicePoolWith(wide, cut.data(), kVoiceCount, pc, at, n, step);
          at += n;
        }
      }
      for (int o = 0; o < kOutputCount; ++o) {
        const auto& a = outWhole[static_cast<std::size_t>(o)];
        const auto& b = outCut[static_cast<std::size_t>(o)];
        std::size_t j = 0;
        while (j < a.size() && std::memcmp(&a[j], &b[j], sizeof(float)) == 0) ++j;
        EXPECT_EQ(j, a.size()) << "output " << o << " frame " << j << ": " << b[j]
                               << " where the whole stretch gives " << a[j];
      }
      for (int i = 0; i < kVoiceCount; ++i) {
        const VoiceSlot& a = whole[static_cast<std::size_t>(i)];
        const VoiceSlot& b = cut[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.position, b.position) << "voice " << i;
        EXPECT_EQ(a.amplitude, b.amplitude) << "voice " << i;
        EXPECT_EQ(a.noiseSeed, b.noiseSeed) << "voice " << i;
        EXPECT_EQ(a.filter.state[1].y4, b.filter.state[1].y4) << "voice " << i;
      }
    }
  }
}

}  // namespace
}  // namespace korval::test
