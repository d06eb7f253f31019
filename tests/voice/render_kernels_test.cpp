// The render kernels called directly on hand-built voices and samples.
#include "voice/render_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/platform/fp_modes.h"
#include "tests/support/test_sample.h"
#include "voice/amplitude_glide.h"
#include "voice/voices.h"

namespace korval::test {
namespace {

constexpr float kScale = 1.0f / 32768.0f;

// A voice on a region given as fractions of the sample, set up the way
// note-on places a voice, at full amplitude (so every output frame is the
// sample frame itself, scaled to full scale).
VoiceSlot regionVoice(SampleEntry& entry, bool reverse, float start, float end) {
  VoiceSlot v{};
  const float length = static_cast<float>(entry.length);
  v.state = VoiceState::Sustain;
  v.held = true;
  v.sample = &entry;
  v.amplitude = v.targetAmplitude = 1.0f;
  v.filter.sampleRate = 44100.0f;
  v.filter.setCutoff(0.0f);
  v.filter.channels = entry.stereo() ? 2 : 1;
  if (!reverse) {
    v.sampleEnd = length;
    v.sampleStart = 0.0f;
    v.loopStart = length * start;
    v.loopEnd = length * end;
    v.position = v.loopStart;
  } else {
    v.sampleEnd = 0.0f;
    v.sampleStart = length;
    v.loopEnd = length * start;
    v.loopStart = length * end;
    v.position = v.loopStart - 0.001;
  }
  return v;
}

struct Outputs {
  std::vector<std::vector<float>> channels;
  float* pointers[kOutputCount];
  explicit Outputs(int frames, float fill = 0.0f)
      : channels(kOutputCount, std::vector<float>(static_cast<std::size_t>(frames), fill)) {
    for (int c = 0; c < kOutputCount; ++c)
      pointers[c] = channels[static_cast<std::size_t>(c)].data();
  }
  float at(int channel, int frame) const {
    return channels[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
  }
};

// The cubic through frames f(i-1) .. f(i+2), written out as the interpolation
// is defined, for the expected values.
float catmullRom(float sm1, float s0, float s1, float s2, float t) {
  return s0 + t * ((s1 - sm1) / 2 +
                   t * (sm1 + 2 * s1 - (5 * s0 + s2) / 2 + t * ((3 * (s0 - s1) - sm1 + s2) / 2)));
}

float interpolated(const TestSample& s, int channel, double p) {
  const int i = static_cast<int>(p);
  const float t = static_cast<float>(p - i);
  return catmullRom(s.frame(channel, i - 1) * kScale, s.frame(channel, i) * kScale,
                    s.frame(channel, i + 1) * kScale, s.frame(channel, i + 2) * kScale, t);
}

TEST(FrameByFrame, ReadsTruncatedIndexesAndKeepsTheFraction) {
  TestSample s({scrambledFrames(64, 1)});
  VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
  v.position = 10.7;
  Outputs out(5);
  std::uint32_t seed = kNoiseSeedStart;
  renderKernel(renderForwardMonoDirect)(v, out.pointers, 0, 5, 1.0f, seed);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(out.at(0, j), s.frame(0, 10 + j) * kScale) << j;
    EXPECT_EQ(out.at(1, j), out.at(0, j)) << "a mono voice feeds both channels equally";
  }
  EXPECT_NEAR(v.position, 15.7, 1e-9);
}

struct WrapCase {
  const char* name;
  bool reverse;
  float start, end;
  double position;  // NaN: where the region puts it
  std::vector<int> indexes;
};

// Which sample frame each output frame plays, for regions that wrap through
// the sample's edge, over several turns of the loop. Mono and stereo, with
// each stereo channel read at the same index.
TEST(FrameByFrame, RegionsWrapThroughTheSampleEdge) {
  const double here = std::numeric_limits<double>::quiet_NaN();
  const WrapCase cases[] = {
      {"forward Start 0.8 End 0.2", false, 0.8f, 0.2f, here, {8, 9, 0, 1, 8, 9, 0, 1, 8, 9, 0, 1}},
      {"forward Start = End plays the whole sample from there",
       false,
       0.5f,
       0.5f,
       here,
       {5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      {"forward plain loop", false, 0.2f, 0.5f, here, {2, 3, 4, 2, 3, 4, 2, 3, 4}},
      {"reverse Start 0.8 End 0.2", true, 0.8f, 0.2f, here, {1, 0, 9, 8, 1, 0, 9, 8, 1, 0, 9, 8}},
      {"reverse whole sample", true, 0.0f, 1.0f, here, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7}},
      // Landing exactly on 0 continues at the length, whose guard word is a
      // copy of frame 0.
      {"reverse from an integer position", true, 0.0f, 1.0f, 3.0, {3, 2, 1, 0, 9, 8, 7}},
  };
  for (bool stereo : {false, true}) {
    for (const WrapCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (stereo ? ", stereo" : ", mono"));
      std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(10, 2)};
      if (stereo) channels.push_back(scrambledFrames(10, 3));
      TestSample s(channels);
      VoiceSlot v = regionVoice(s.entry, c.reverse, c.start, c.end);
      if (!std::isnan(c.position)) v.position = c.position;
      const int n = static_cast<int>(c.indexes.size());
      Outputs out(n);
      std::uint32_t seed = kNoiseSeedStart;
      const RenderKernel kernel = renderKernel(chooseKernel(c.reverse, stereo, false, false));
      // Rendered in uneven calls, as ticks of different lengths would.
      for (int done = 0, call = 3; done < n; done += call, call = call == 3 ? 2 : 3)
        kernel(v, out.pointers, done, std::min(call, n - done), 1.0f, seed);
      for (int j = 0; j < n; ++j) {
        const int i = c.indexes[static_cast<std::size_t>(j)];
        EXPECT_EQ(out.at(0, j), s.frame(0, i) * kScale) << "frame " << j;
        EXPECT_EQ(out.at(1, j), s.frame(stereo ? 1 : 0, i) * kScale) << "frame " << j;
      }
    }
  }
}

// Step 0.75 from 99.5 with the loop's end at 100 and its start at 20: one
// frame at 99.5, then 100.25 carries over to 20.25.
TEST(Resampled, OvershootAtTheLoopEndCarriesOver) {
  TestSample s({scrambledFrames(128, 4)});
  VoiceSlot v = regionVoice(s.entry, false, 20.0f / 128.0f, 100.0f / 128.0f);
  v.position = 99.5;
  Outputs out(3);
  std::uint32_t seed = kNoiseSeedStart;
  renderKernel(renderForwardMonoResampled)(v, out.pointers, 0, 1, 0.75f, seed);
  EXPECT_EQ(v.position, 20.25);
  renderKernel(renderForwardMonoResampled)(v, out.pointers, 1, 2, 0.75f, seed);
  EXPECT_EQ(v.position, 21.75);
  const double played[] = {99.5, 20.25, 21.0};
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(out.at(0, j), interpolated(s, 0, played[j]), 2e-6) << j;
}

// A sample recorded at another rate steps by its rate over the host's:
// the step passed is 44,100 over the host rate.
TEST(Resampled, ASampleOfAnotherRateStepsByItsOwnRate) {
  const struct {
    std::int32_t sampleRate;
    float step;
    double afterTenFrames;
  } cases[] = {{48000, 1.0f, 10.0 * 48000.0 / 44100.0},
               {44100, 44100.0f / 48000.0f, 10.0 * static_cast<double>(44100.0f / 48000.0f)},
               {96000, 44100.0f / 48000.0f, 20.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sampleRate);
    TestSample s({scrambledFrames(128, 4)}, c.sampleRate);
    VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
    Outputs out(10);
    std::uint32_t seed = kNoiseSeedStart;
    renderKernel(renderForwardMonoResampled)(v, out.pointers, 0, 10, c.step, seed);
    EXPECT_NEAR(v.position, c.afterTenFrames, 1e-5);
  }
}

// The same with one shot: the frame at 99.5 is the last; the voice ends and
// the call's other frames keep what the buffers held.
TEST(Resampled, OneShotEndsAtTheLoopEndAndLeavesTheRestUntouched) {
  TestSample s({scrambledFrames(128, 5)});
  VoiceSlot v = regionVoice(s.entry, false, 20.0f / 128.0f, 100.0f / 128.0f);
  v.position = 99.5;
  v.oneShot = true;
  Outputs out(6, 0.25f);
  std::uint32_t seed = kNoiseSeedStart;
  renderKernel(renderForwardMonoResampled)(v, out.pointers, 0, 6, 0.75f, seed);
  EXPECT_NEAR(out.at(0, 0), 0.25f + interpolated(s, 0, 99.5), 2e-6);
  for (int j = 1; j < 6; ++j) {
    EXPECT_EQ(out.at(0, j), 0.25f) << j;
    EXPECT_EQ(out.at(1, j), 0.25f) << j;
  }
  EXPECT_EQ(v.state, VoiceState::Idle);
  EXPECT_FALSE(v.held);
  EXPECT_EQ(v.sample, nullptr);
}

// At length - 0.5 the cubic runs through the last two frames and the guard
// copies of frames 0 and 1: the loop is seamless across the edge.
TEST(Resampled, InterpolatesAcrossTheSampleEdgeThroughTheGuardWords) {
  std::vector<std::int16_t> left(16, 100), right(16, -100);
  left[0] = 20000, left[1] = 30000, left[14] = -5000, left[15] = 1000;
  right[0] = -20000, right[1] = 9000, right[14] = 7000, right[15] = -3000;
  TestSample s({left, right});
  VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
  v.position = 15.5;
  Outputs out(1);
  std::uint32_t seed = kNoiseSeedStart;
  renderKernel(renderForwardStereoResampled)(v, out.pointers, 0, 1, 0.75f, seed);
  const float expectedL =
      catmullRom(-5000 * kScale, 1000 * kScale, 20000 * kScale, 30000 * kScale, 0.5f);
  const float expectedR =
      catmullRom(7000 * kScale, -3000 * kScale, -20000 * kScale, 9000 * kScale, 0.5f);
  EXPECT_NEAR(out.at(0, 0), expectedL, 2e-6);
  EXPECT_NEAR(out.at(1, 0), expectedR, 2e-6);
  EXPECT_NEAR(v.position, 0.25, 1e-12);
}

TEST(Outputs, AMonoVoiceOnPairTwoAddsEqualValuesToChannelsTwoAndThree) {
  TestSample s({scrambledFrames(32, 6)});
  VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
  Outputs out(20, 0.5f);
  std::uint32_t seed = kNoiseSeedStart;
  renderKernel(renderForwardMonoDirect)(v, out.pointers + 2, 0, 20, 1.0f, seed);
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(out.at(2, j), 0.5f + s.frame(0, j) * kScale);
    EXPECT_EQ(out.at(3, j), out.at(2, j));
    for (int c : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(out.at(c, j), 0.5f);
  }
}

// The amplitude moves towards its target by 0.005 × playbackStep of the
// distance per frame; the first frame is rendered with the old amplitude;
// a target of zero is held at 1e-18, so the glide never becomes denormal.
TEST(Amplitude, GlidesTowardsItsTarget) {
  struct Case {
    float step, from, target, afterOneFrame;
  };
  const Case cases[] = {{1.0f, 0.0f, 1.0f, 0.005f},
                        {0.75f, 0.0f, 1.0f, 0.00375f},
                        {1.0f, 1.0f, 0.0f, 0.995f},
                        {1.0f, 0.5f, 0.5f, 0.5f},
                        // A step so long that a share above the whole
                        // distance would overshoot and grow: the glide
                        // lands on its target instead.
                        {441.0f, 0.0f, 1.0f, 1.0f},
                        {1024.0f, 1.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "step " << c.step << " from " << c.from << " to " << c.target);
    TestSample s({std::vector<std::int16_t>(64, 16384)});
    VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
    v.amplitude = c.from;
    v.targetAmplitude = c.target;
    Outputs out(2);
    std::uint32_t seed = kNoiseSeedStart;
    const RenderKernel k =
        renderKernel(c.step == 1.0f ? renderForwardMonoDirect : renderForwardMonoResampled);
    k(v, out.pointers, 0, 1, c.step, seed);
    EXPECT_EQ(out.at(0, 0), 0.5f * c.from);
    EXPECT_NEAR(v.amplitude, c.afterOneFrame, 1e-7f);
  }
}

// Rounded toward zero, as the audio path rounds, an amplitude gliding up
// to its target ends a unit in the last place short of it for as long as
// the distance is not dropped. A glide that has come within a tiny share of
// its target arrives there exactly at the next control tick, and from then
// on every frame is the sample frame times the target.
TEST(Amplitude, AGlideArrivesAtItsTargetUnderTheAudioModes) {
  struct Case {
    float from, target;
  };
  const Case cases[] = {{0.0f, 0.3f}, {1.0f, 0.0137f}, {0.02f, 0.0201f}, {0.7f, 0.7000001f}};
  for (const Case& c : cases) {
    for (bool stereo : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "from " << c.from << " to " << c.target << (stereo ? " stereo" : " mono"));
      std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(4000, 21)};
      if (stereo) channels.push_back(scrambledFrames(4000, 22));
      TestSample s(channels);
      VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
      v.amplitude = c.from;
      v.targetAmplitude = c.target;
      const RenderKernel kernel = renderKernel(chooseKernel(false, stereo, false, false));
      Outputs out(44);
      std::uint32_t seed = kNoiseSeedStart;
      AudioFpModes fpModes;
      for (int tick = 0; tick < 150; ++tick) {
        startTickGlide(v);
        kernel(v, out.pointers, 0, 44, 1.0f, seed);
      }
      startTickGlide(v);
      ASSERT_EQ(v.amplitude, c.target);
      Outputs last(44);
      const int at = static_cast<int>(v.position);
      kernel(v, last.pointers, 0, 44, 1.0f, seed);
      for (int j = 0; j < 44; ++j) {
        ASSERT_EQ(last.at(0, j), s.frame(0, at + j) * kScale * c.target) << "frame " << j;
        ASSERT_EQ(last.at(1, j), s.frame(stereo ? 1 : 0, at + j) * kScale * c.target)
            << "frame " << j;
      }
    }
  }
}

// A settled voice adds frame × amplitude to what each output frame holds,
// whatever the run's length and where in the buffers it starts, in both
// directions; the outputs around the run keep what they held.
TEST(Amplitude, ASettledVoiceAddsEachFrameTimesItsAmplitude) {
  const bool wideRuns = wideSetRuns();
  for (bool wide : {false, true}) {
    if (wide && !wideRuns) continue;
    for (int index : {0, 1, 2, 3}) {
      const bool reverse = index & 1, stereo = index & 2;
      for (int count : {1, 3, 4, 7, 8, 12, 13, 44, 45, 61}) {
        for (int offset : {0, 1, 5}) {
          SCOPED_TRACE(testing::Message() << kernelName(index) << (wide ? " (wide)" : "")
                                          << " count " << count << " offset " << offset);
          std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(200, 31)};
          if (stereo) channels.push_back(scrambledFrames(200, 32));
          TestSample s(channels);
          VoiceSlot v = regionVoice(s.entry, reverse, 0.0f, 1.0f);
          v.position = reverse ? 150.5 : 20.5;
          v.amplitude = v.targetAmplitude = 0.37f;
          Outputs out(offset + count + 3, 0.125f);
          std::uint32_t seed = kNoiseSeedStart;
          renderKernelSet(wide)[index](v, out.pointers, offset, count, 1.0f, seed);
          for (int j = 0; j < offset + count + 3; ++j) {
            const bool inRun = j >= offset && j < offset + count;
            const int i = reverse ? 150 - (j - offset) : 20 + (j - offset);
            for (int c = 0; c < 2; ++c) {
              const float expected =
                  inRun ? 0.125f + s.frame(stereo ? c : 0, i) * kScale * 0.37f : 0.125f;
              if (wide)
                ASSERT_NEAR(out.at(c, j), expected, 1e-7f) << "channel " << c << " frame " << j;
              else
                ASSERT_EQ(out.at(c, j), expected) << "channel " << c << " frame " << j;
            }
          }
          EXPECT_EQ(v.position, reverse ? 150.5 - count : 20.5 + count);
        }
      }
    }
  }
}

struct SettledLoopCase {
  const char* name;
  bool reverse, oneShot;
  double position;
  float loopStart, loopEnd;
};

// A settled direct voice in calls of many lengths, which end short of its
// loop's end, exactly on it and past it: every frame and the position after
// every call are those of a walk of the loop a frame at a time (forward:
// play frame int(p), step on; at or past the loop's end, or that end a
// sample's length on while the voice is above it, go back by as far as
// the loop's start lies before it, and the same at the sample's edge; a
// one-shot voice ends at the loop's end instead, and the rest of its call
// keeps what the buffers held).
TEST(Amplitude, ASettledVoiceInCallsOfAnyLengthWalksItsLoopFrameByFrame) {
  const SettledLoopCase cases[] = {
      {"forward, the fractions differ", false, false, 30.75, 20.25f, 97.5f},
      {"forward, the third call lands on the end", false, false, 50.5, 20.25f, 97.5f},
      {"forward, the third call ends a frame short", false, false, 49.5, 20.25f, 97.5f},
      {"forward one-shot", false, true, 50.5, 20.25f, 97.5f},
      {"reverse, the fractions differ", true, false, 150.75, 160.5f, 83.25f},
      {"reverse, the third call lands on the end", true, false, 130.25, 160.5f, 83.25f},
      {"reverse, the third call ends a frame short", true, false, 131.25, 160.5f, 83.25f},
      {"reverse one-shot", true, true, 130.25, 160.5f, 83.25f},
      {"forward, the loop runs through the sample's edge", false, false, 150.5, 120.25f, 61.5f},
      {"reverse, the loop runs through the sample's edge", true, false, 50.5, 80.25f, 141.5f},
  };
  const int calls[] = {1, 2, 44, 3, 45, 16, 7, 44, 5, 13, 44, 8, 4, 44, 45, 9};
  const bool wideRuns = wideSetRuns();
  for (bool wide : {false, true}) {
    if (wide && !wideRuns) continue;
    for (bool stereo : {false, true}) {
      for (const SettledLoopCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.name << (stereo ? ", stereo" : ", mono") << (wide ? " (wide)" : ""));
        std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(200, 41)};
        if (stereo) channels.push_back(scrambledFrames(200, 42));
        TestSample s(channels);
        VoiceSlot v = regionVoice(s.entry, c.reverse, 0.0f, 1.0f);
        v.position = c.position;
        v.loopStart = c.loopStart;
        v.loopEnd = c.loopEnd;
        v.oneShot = c.oneShot;
        v.amplitude = v.targetAmplitude = 0.37f;
        int total = 0;
        for (int n : calls) total += n;
        Outputs out(total, 0.125f);
        std::uint32_t seed = kNoiseSeedStart;
        const RenderKernel kernel = renderKernelSet(wide)[(c.reverse ? 1 : 0) + (stereo ? 2 : 0)];
        double p = c.position;
        bool ended = false;
        int done = 0;
        for (int n : calls) {
          kernel(v, out.pointers, done, n, 1.0f, seed);
          for (int j = done; j < done + n; ++j) {
            const int i = static_cast<int>(p);
            for (int ch = 0; ch < 2; ++ch) {
              const float expected =
                  ended ? 0.125f : 0.125f + s.frame(stereo ? ch : 0, i) * kScale * 0.37f;
              if (wide)
                ASSERT_NEAR(out.at(ch, j), expected, 1e-7f) << "channel " << ch << " frame " << j;
              else
                ASSERT_EQ(out.at(ch, j), expected) << "channel " << ch << " frame " << j;
            }
            if (ended) continue;
            // The next loop's end and sample's edge the voice meets.
            const double length = 200.0;
            auto ahead = [&](double end) {
              if (!c.reverse) return end > p ? end : end + length;
              return end < p ? end : end - length;
            };
            const double loopEnd = ahead(c.loopEnd), edge = ahead(v.sampleEnd);
            auto reached = [&](double end) { return c.reverse ? p <= end : p >= end; };
            p += c.reverse ? -1.0 : 1.0;
            if (reached(loopEnd)) {
              p += static_cast<double>(c.loopStart) - loopEnd;
              ended = c.oneShot;
            }
            if (reached(edge)) p += static_cast<double>(v.sampleStart) - edge;
          }
          done += n;
          if (ended) {
            EXPECT_EQ(v.state, VoiceState::Idle) << "after frame " << done;
            break;
          }
          ASSERT_EQ(v.position, p) << "after frame " << done;
        }
        EXPECT_EQ(ended, c.oneShot);
      }
    }
  }
}

// A settled resampled voice renders runs of frames together; one call of
// many frames gives exactly what calls of one frame each give, in both
// directions, mono and stereo, down to the position's last bit, with steps
// of a float's few bits (44.1 kHz content) and of a double's many (48 kHz
// content, whose step makes every sum of the running position round).
TEST(Resampled, ASettledVoiceRendersAsFrameByFrame) {
  const bool wideRuns = wideSetRuns();
  for (bool wide : {false, true}) {
    if (wide && !wideRuns) continue;
    for (int index : {4, 5, 6, 7}) {
      for (float step : {0.75f, 44100.0f / 48000.0f, 1.7f})
        for (std::int32_t rate : {44100, 48000}) {
          SCOPED_TRACE(testing::Message() << kernelName(index) << (wide ? " (wide)" : "")
                                          << " step " << step << ", " << rate << " Hz content");
          const bool reverse = index & 1, stereo = index & 2;
          std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(400, 61)};
          if (stereo) channels.push_back(scrambledFrames(400, 62));
          TestSample s(channels, rate);
          VoiceSlot together = regionVoice(s.entry, reverse, 0.1f, 0.9f);
          together.amplitude = together.targetAmplitude = 0.61f;
          VoiceSlot alone = together;
          Outputs a(75, 0.25f), b(75, 0.25f);
          std::uint32_t seed = kNoiseSeedStart;
          const RenderKernel kernel = renderKernelSet(wide)[index];
          kernel(together, a.pointers, 0, 75, step, seed);
          for (int j = 0; j < 75; ++j) kernel(alone, b.pointers, j, 1, step, seed);
          for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 75; ++j) {
              if (wide)
                ASSERT_NEAR(a.at(c, j), b.at(c, j), 1e-6f) << "channel " << c << " frame " << j;
              else
                ASSERT_EQ(a.at(c, j), b.at(c, j)) << "channel " << c << " frame " << j;
            }
          EXPECT_EQ(together.position, alone.position);
        }
    }
  }
}

TEST(Amplitude, ATargetOfZeroIsHeldAtTheFloor) {
  TestSample s({std::vector<std::int16_t>(64, 32767)});
  VoiceSlot v = regionVoice(s.entry, false, 0.0f, 1.0f);
  v.targetAmplitude = 0.0f;
  Outputs out(44);
  std::uint32_t seed = kNoiseSeedStart;
  for (int tick = 0; tick < 20000; ++tick)
    renderKernel(renderForwardMonoDirect)(v, out.pointers, 0, 44, 1.0f, seed);
  EXPECT_NEAR(v.amplitude, 1e-18f, 1e-24f);
  EXPECT_EQ(std::fpclassify(v.amplitude), FP_NORMAL);
  for (int j = 0; j < 44; ++j) EXPECT_NE(std::fpclassify(out.at(0, j)), FP_SUBNORMAL);
}

// The filtered kernels apply the amplitude first and then run the voice's
// filter on every sample, drawing from the shared generator left first:
// the same as calling the filter frame by frame.
// The portable kernels run the filter's own arithmetic exactly; the set
// for processors with fused multiply-add rounds differently in the last
// bits, so it is held to a tight tolerance instead (where it can run).
TEST(Filtered, KernelsFilterEverySampleAfterTheAmplitude) {
  const bool wideRuns = wideSetRuns();
  for (bool wide : {false, true}) {
    if (wide && !wideRuns) continue;
    for (bool stereo : {false, true}) {
      for (bool reverse : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << (wide ? "wide " : "portable ") << (stereo ? "stereo" : "mono")
                     << (reverse ? " reverse" : " forward"));
        std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(300, 7)};
        if (stereo) channels.push_back(scrambledFrames(300, 8));
        TestSample s(channels);
        VoiceSlot v = regionVoice(s.entry, reverse, 0.1f, 0.9f);
        v.filterOn = true;
        v.filter.type = 2;
        v.filter.slope = 1;
        v.filter.setResonance(0.8f);
        v.filter.setNoiseAmount(0.24f);
        v.filter.setCutoff(3000.0f);
        VoiceFilter reference = v.filter;
        const double start = v.position;

        Outputs out(200);
        std::uint32_t seed = kNoiseSeedStart, referenceSeed = kNoiseSeedStart;
        const int index = (reverse ? 1 : 0) + (stereo ? 2 : 0) + 8;
        renderKernelSet(wide)[index](v, out.pointers, 0, 200, 1.0f, seed);
        const float tolerance = wide ? 1e-5f : 0.0f;
        for (int j = 0; j < 200; ++j) {
          const int i = static_cast<int>(start) + (reverse ? -j : j);
          float l = s.frame(0, i) * kScale, r = s.frame(stereo ? 1 : 0, i) * kScale;
          if (stereo)
            reference.filterSamplePair(l, r, referenceSeed);
          else
            reference.filterSample(l, referenceSeed), r = l;
          ASSERT_NEAR(out.at(0, j), l, tolerance) << "frame " << j;
          ASSERT_NEAR(out.at(1, j), r, tolerance) << "frame " << j;
        }
        EXPECT_EQ(seed, referenceSeed);
        EXPECT_NEAR(v.filter.state[0].y4, reference.state[0].y4, tolerance);
        EXPECT_NEAR(v.filter.state[0].modes[3], reference.state[0].modes[3], tolerance);
      }
    }
  }
}

// Both compiled sets play the same notes to within rounding, for every
// kernel, so the set a processor gets changes nothing audible.
TEST(KernelSets, AgreeOnEveryKernel) {
  if (!wideSetRuns()) GTEST_SKIP() << "this processor runs only the portable kernels";
  for (int index = 0; index < 16; ++index) {
    SCOPED_TRACE(kernelName(index));
    const bool reverse = index & 1, stereo = index & 2, filtered = index & 8;
    const float step = (index & 4) ? 0.75f : 1.0f;
    std::vector<std::vector<std::int16_t>> channels = {scrambledFrames(500, 11)};
    if (stereo) channels.push_back(scrambledFrames(500, 12));
    TestSample s(channels);
    VoiceSlot a = regionVoice(s.entry, reverse, 0.7f, 0.3f);
    a.filterOn = filtered;
    a.filter.setResonance(0.9f);
    a.filter.setNoiseAmount(0.27f);
    a.filter.setCutoff(5000.0f);
    a.targetAmplitude = 0.7f;
    VoiceSlot b = a;
    Outputs outA(1500), outB(1500);
    std::uint32_t seedA = kNoiseSeedStart, seedB = kNoiseSeedStart;
    renderKernelSet(false)[index](a, outA.pointers, 0, 1500, step, seedA);
    renderKernelSet(true)[index](b, outB.pointers, 0, 1500, step, seedB);
    for (int j = 0; j < 1500; ++j) {
      ASSERT_NEAR(outA.at(0, j), outB.at(0, j), 1e-4f) << "frame " << j;
      ASSERT_NEAR(outA.at(1, j), outB.at(1, j), 1e-4f) << "frame " << j;
    }
    EXPECT_NEAR(a.position, b.position, 1e-6);
    EXPECT_EQ(seedA, seedB);
  }
}

// Every kernel, on tiny and ordinary samples, any step and any region
// (including the degenerate ones and a damaged position), reads only the
// frames and their guard words: the frames are silent and everything
// around the block is loud, so a stray read shows in the output.
TEST(AllKernels, NeverReadOutsideTheFramesAndTheirGuardWords) {
  struct Region {
    float start, end;
  };
  const Region regions[] = {{0.0f, 1.0f}, {0.8f, 0.2f}, {0.5f, 0.5f}, {1.0f, 0.0f},
                            {0.0f, 0.0f}, {1.0f, 1.0f}, {0.3f, 0.31f}};
  const float steps[] = {1.0f, 0.75f, 0.999f, 1.7f, 3.5f, 10.0f, 1.0f / 1024.0f};
  const double positions[] = {std::numeric_limits<double>::quiet_NaN(), -5.0, 1e12, 0.0};
  const bool wideRuns = wideSetRuns();
  for (int index = 0; index < 32; ++index) {
    // Both compiled sets: the portable one, then the wide one where it runs.
    const bool wide = index >= 16;
    if (wide && !wideRuns) break;
    const RenderKernel kernel = renderKernelSet(wide)[index % 16];
    const bool reverse = index & 1, stereo = index & 2, resampled = index & 4;
    for (std::int32_t length : {1, 2, 3, 7, 100}) {
      const int channels = stereo ? 2 : 1;
      const std::size_t pad = 64;
      std::vector<std::int16_t> memory(pad * 2 + static_cast<std::size_t>(channels * (length + 3)),
                                       32767);
      for (std::size_t i = 0; i < static_cast<std::size_t>(channels * (length + 3)); ++i)
        memory[pad + i] = 0;
      SampleEntry entry{};
      entry.length = length;
      entry.lengthFloat = static_cast<float>(length);
      entry.flags = stereo ? std::uint32_t{kSampleStereo} : 0u;
      entry.refCount = 1;
      entry.data = memory.data() + pad + 1;
      for (const Region& region : regions) {
        for (float step : steps) {
          if (!resampled && step != 1.0f) continue;
          for (int variant = -1; variant < 4; ++variant) {
            for (bool oneShot : {false, true}) {
              SCOPED_TRACE(testing::Message()
                           << kernelName(index % 16) << (wide ? " (wide)" : "") << " length "
                           << length << " region " << region.start << ".." << region.end << " step "
                           << step << " variant " << variant);
              VoiceSlot v = regionVoice(entry, reverse, region.start, region.end);
              if (variant >= 0) v.position = positions[variant];
              v.oneShot = oneShot;
              v.filterOn = index & 8;
              v.filter.setResonance(1.0f);
              v.filter.setCutoff(8000.0f);
              Outputs out(300);
              std::uint32_t seed = kNoiseSeedStart;
              for (int done = 0; done < 300 && v.sample; done += 30)
                kernel(v, out.pointers, done, 30, step, seed);
              for (int c = 0; c < kOutputCount; ++c)
                for (int j = 0; j < 300; ++j)
                  ASSERT_EQ(out.at(c, j), 0.0f) << "channel " << c << " frame " << j;
              if (v.sample) {
                EXPECT_GE(v.position, 0.0);
                EXPECT_LE(v.position, static_cast<double>(length));
              }
            }
          }
        }
      }
    }
  }
}

// Above 2^24 frames a float no longer holds every count: 2^26 + 5 becomes
// 2^26 + 8. The region and the position are floats, the frames are not, so
// a voice near the end of so long a sample must still read only its frames
// and guard words (silent here, with loud words around the block).
TEST(AllKernels, ReadOnlyTheirFramesOnSamplesLongerThanAFloatCounts) {
  constexpr std::int32_t kLength = (1 << 26) + 5;
  ASSERT_GT(static_cast<double>(static_cast<float>(kLength)), kLength + 2.0);
  const std::size_t pad = 64;
  const std::size_t words = static_cast<std::size_t>(kLength) + 3;
  std::vector<std::int16_t> memory(pad * 2 + words, 32767);
  std::fill(memory.begin() + pad, memory.begin() + static_cast<std::ptrdiff_t>(pad + words), 0);
  SampleEntry entry{};
  entry.length = kLength;
  entry.lengthFloat = static_cast<float>(kLength);
  entry.refCount = 1;
  entry.data = memory.data() + pad + 1;
  const bool wideRuns = wideSetRuns();
  for (int index = 0; index < 32; ++index) {
    const bool wide = index >= 16;
    if (wide && !wideRuns) break;
    if (index & 2) continue;  // mono: the frames end at the block's end
    const RenderKernel kernel = renderKernelSet(wide)[index % 16];
    const bool reverse = index & 1;
    SCOPED_TRACE(testing::Message() << kernelName(index % 16) << (wide ? " (wide)" : ""));
    VoiceSlot v = regionVoice(entry, reverse, 0.0f, 1.0f);
    // Forward: a few frames before the end; reverse: where note-on begins.
    if (!reverse) v.position = kLength - 8.0;
    v.filterOn = index & 8;
    v.filter.setCutoff(22050.0f);
    Outputs out(64);
    std::uint32_t seed = kNoiseSeedStart;
    kernel(v, out.pointers, 0, 64, 1.0f, seed);
    for (int c = 0; c < kOutputCount; ++c)
      for (int j = 0; j < 64; ++j)
        ASSERT_EQ(out.at(c, j), 0.0f) << "channel " << c << " frame " << j;
    EXPECT_GE(v.position, 0.0);
    EXPECT_LE(v.position, static_cast<double>(kLength));
  }
}

TEST(AllKernels, AZeroLengthOrFramelessSampleRendersNothing) {
  std::vector<std::int16_t> memory(8, 32767);
  for (std::int32_t length : {0, -3}) {
    SampleEntry entry{};
    entry.length = length;
    entry.refCount = 1;
    entry.data = memory.data() + 1;
    SampleEntry frameless{};
    frameless.length = 100;
    for (SampleEntry* e : {&entry, &frameless}) {
      for (int index = 0; index < 16; ++index) {
        VoiceSlot v{};
        v.state = VoiceState::Sustain;
        v.sample = e;
        v.amplitude = v.targetAmplitude = 1.0f;
        Outputs out(10);
        std::uint32_t seed = kNoiseSeedStart;
        renderKernel(static_cast<RenderKernelIndex>(index))(v, out.pointers, 0, 10, 1.0f, seed);
        for (int j = 0; j < 10; ++j) EXPECT_EQ(out.at(0, j), 0.0f);
      }
    }
  }
}

}  // namespace
}  // namespace korval::test
