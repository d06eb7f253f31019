// The host's sample rate, through the built plug-in: rates too low to play
// at are refused, and a song sounds the same at every project rate (the
// filter's cutoff, and the pitch of content recorded at another rate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

constexpr int kBlock = 512;
// The 48 kHz sample, and the first of the 44.1 kHz sines the filter is
// measured with.
constexpr int kSine48k = 0;
constexpr int kFirstFilterSine = 1;
constexpr int kFilterSineCount = 22;
constexpr double kSine48kHz = 1000.0;
// A 44.1 kHz ramp after the sines: each frame one above the one before.
constexpr int kRamp = kFirstFilterSine + kFilterSineCount;
constexpr int kRampFrames = 32768;

// A second of a sine at a whole number of hertz, so that the loop is seamless.
tools::ZsnSample sine(const char* name, double hz, std::int32_t rate) {
  tools::ZsnSample s;
  s.name = name;
  s.tempo = 120.0f;
  s.sampleRate = rate;
  s.frames.resize(static_cast<std::size_t>(rate));
  for (std::int32_t i = 0; i < rate; ++i)
    s.frames[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
  return s;
}

// Geometric from 150 Hz to 3 kHz, rounded to whole hertz.
double filterSineHz(int k) {
  return std::round(150.0 * std::pow(20.0, static_cast<double>(k) / (kFilterSineCount - 1)));
}

// One subcategory, so that the preview pads hold these samples in order.
tools::ZsnLibrary rateLibrary() {
  tools::ZsnLibrary lib;
  std::vector<tools::ZsnSample> samples{sine("48k", kSine48kHz, 48000)};
  for (int k = 0; k < kFilterSineCount; ++k) samples.push_back(sine("f", filterSineHz(k), 44100));
  tools::ZsnSample ramp;
  ramp.name = "ramp";
  ramp.tempo = 120.0f;
  ramp.sampleRate = 44100;
  for (int i = 0; i < kRampFrames; ++i) ramp.frames.push_back(static_cast<std::int16_t>(i));
  samples.push_back(ramp);
  lib.categories.push_back({"Rates", {{"Sines", samples}}});
  return lib;
}

// A note of one preview pad, played at the host's rate; answers the left
// output of the first pair from the moment the note starts.
std::vector<float> play(HostedPlugin& plugin, int pad, int frames, float filterCutoff = -1.0f) {
  vst2::AEffect* e = plugin.host.effect();
  if (filterCutoff >= 0.0f) {
    e->setParameter(e, parameterIndex(pad, FilterActive), 1.0f);
    e->setParameter(e, parameterIndex(pad, FilterType), 0.0f);
    e->setParameter(e, parameterIndex(pad, FilterSlope), 1.0f);
    e->setParameter(e, parameterIndex(pad, Cutoff), filterCutoff);
    e->setParameter(e, parameterIndex(pad, Resonance), 0.0f);
  }
  plugin.host.sendMidi({{0, {0x90, static_cast<std::uint8_t>(kFirstPadNote + pad), 127}}});
  std::vector<float> out;
  for (int done = 0; done < frames; done += kBlock) {
    plugin.host.processReplacing(kBlock);
    out.insert(out.end(), plugin.host.outputs()[0].begin(), plugin.host.outputs()[0].end());
  }
  plugin.host.sendMidi({{0, {0x80, static_cast<std::uint8_t>(kFirstPadNote + pad), 0}}});
  for (int i = 0; i < 40; ++i) plugin.host.processReplacing(kBlock);
  return out;
}

class SampleRates : public ::testing::Test {
 protected:
  ProgramLibrary library{rateLibrary()};
};

// Frequency from the upward zero crossings after the attack has settled.
double frequencyOf(const std::vector<float>& x, double rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = x.size() / 4; i + 1 < x.size(); ++i) {
    if (x[i] < 0.0f && x[i + 1] >= 0.0f) {
      const double t = static_cast<double>(i) + x[i] / (x[i] - x[i + 1]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double rmsOfSecondHalf(const std::vector<float>& x) {
  double sum = 0.0;
  for (std::size_t i = x.size() / 2; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(x.size() - x.size() / 2));
}

TEST_F(SampleRates, RatesTooLowToPlayAtAreRefusedAndTheOutputStaysAsBefore) {
  HostedPlugin reference;
  ASSERT_TRUE(reference.loaded);
  const std::vector<float> expected = play(reference, kFirstFilterSine, 8192, 0.5f);
  for (const float rate : {44.1f, 100.0f, 7999.0f}) {
    SCOPED_TRACE(rate);
    HostedPlugin plugin;
    ASSERT_TRUE(plugin.loaded);
    plugin.host.setSampleRate(rate);
    const std::vector<float> heard = play(plugin, kFirstFilterSine, 8192, 0.5f);
    EXPECT_EQ(heard, expected);
    float peak = 0.0f;
    for (float v : heard) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
  }
}

TEST_F(SampleRates, ASampleRecordedAt48kHzKeepsItsPitchAtEveryHostRate) {
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    HostedPlugin plugin(rate, kBlock);
    ASSERT_TRUE(plugin.loaded);
    const double hz = frequencyOf(play(plugin, kSine48k, 16384), rate);
    EXPECT_NEAR(hz, kSine48kHz, kSine48kHz * 0.002);
  }
}

// The -3 dB point of the low-pass, from the gain at each measuring sine,
// interpolated on a logarithmic frequency axis.
double measuredCutoff(float rate) {
  HostedPlugin plugin(rate, kBlock);
  EXPECT_TRUE(plugin.loaded);
  const int frames = static_cast<int>(rate * 0.25f);
  // The cutoff parameter cubed times 22,050 Hz: about 700 Hz.
  const float cutoff = std::cbrt(700.0f / 22050.0f);
  double previousHz = 0.0, previousGain = 0.0;
  for (int k = 0; k < kFilterSineCount; ++k) {
    const int pad = kFirstFilterSine + k;
    const double dry = rmsOfSecondHalf(play(plugin, pad, frames));
    const double wet = rmsOfSecondHalf(play(plugin, pad, frames, cutoff));
    const double gain = dry > 0.0 ? wet / dry : 0.0;
    const double hz = filterSineHz(k);
    if (gain < std::sqrt(0.5) && k > 0) {
      const double a = (previousGain - std::sqrt(0.5)) / (previousGain - gain);
      return std::exp(std::log(previousHz) + a * (std::log(hz) - std::log(previousHz)));
    }
    previousHz = hz;
    previousGain = gain;
  }
  return 0.0;
}

TEST_F(SampleRates, TheFilterCutoffIsTheSameAtEveryHostRate) {
  const double at44 = measuredCutoff(44100.0f);
  ASSERT_GT(at44, 200.0);
  for (const float rate : {48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    EXPECT_NEAR(measuredCutoff(rate), at44, at44 * 0.02);
  }
}

// At 48 kHz a sample recorded at 44.1 kHz is resampled: every output frame
// moves it on by 44100 / 48000 = 0.91875 of its frames. On a ramp what is
// heard rises by that step a frame (a whole frame's rise at 44.1 kHz).
TEST_F(SampleRates, At48kHzA44kHzSampleAdvancesBy0_91875OfAFrameAFrame) {
  // The rise a frame once the voice's level has settled (its glide has
  // come within 2^-20 of the target after some 3,000 frames), while the
  // ramp has not yet come round.
  auto risePerFrame = [](float rate) {
    HostedPlugin plugin(rate, kBlock);
    EXPECT_TRUE(plugin.loaded);
    const std::vector<float> heard = play(plugin, kRamp, 16384);
    const int from = 8000, to = 16000;
    return (static_cast<double>(heard[to]) - heard[from]) / (to - from);
  };
  const double whole = risePerFrame(44100.0f);
  ASSERT_GT(whole, 0.0);
  EXPECT_NEAR(risePerFrame(48000.0f) / whole, 0.91875, 1e-6);
}

}  // namespace
}  // namespace korval::test
