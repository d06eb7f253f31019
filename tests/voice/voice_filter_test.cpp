// The voice filter through its own operations: coefficients, clamping,
// the shared noise generator, and the signal it passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "voice/ladder_step.h"
#include "voice/voices.h"

namespace korval::test {
namespace {

VoiceFilter freshFilter(int type = 0, int slope = 0, int channels = 1) {
  VoiceFilter f{};
  f.sampleRate = 44100.0f;
  f.channels = channels;
  f.type = type;
  f.slope = slope;
  f.setCutoff(0.0f);
  return f;
}

struct CoefficientRow {
  float cutoff, resonanceScale, fc, k, p, noiseDepth;
};

class CoefficientTable : public ::testing::TestWithParam<CoefficientRow> {};

// Resonance 1 and noise amount 0.3, to the digits the table is given in.
TEST_P(CoefficientTable, MatchesTheTuning) {
  const CoefficientRow row = GetParam();
  VoiceFilter f = freshFilter();
  f.setResonance(1.0f);
  f.setNoiseAmount(0.3f);
  f.setCutoff(row.cutoff);
  EXPECT_NEAR(f.resonanceScale, row.resonanceScale, 5e-5);
  EXPECT_NEAR(f.fc, row.fc, 5e-6);
  EXPECT_NEAR(f.k, row.k, 5e-5);
  EXPECT_NEAR(f.p, row.p, 5e-5);
  EXPECT_NEAR(f.noiseDepth, row.noiseDepth, 5e-5);
  EXPECT_FLOAT_EQ(f.feedback, f.resonanceScale);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CoefficientTable,
    ::testing::Values(CoefficientRow{0, 3.2426f, 0, -1, 0, 0.0015f},
                      CoefficientRow{1000, 2.9899f, 0.04113f, -0.8546f, 0.0727f, 0.0076f},
                      CoefficientRow{11025, 1.1405f, 0.4535f, 0.3035f, 0.6518f, 0.0535f},
                      CoefficientRow{22050, 0.2264f, 0.907f, 0.949f, 0.9745f, 0.0131f}));

enum class Setter { Cutoff, Resonance, NoiseAmount };

struct ClampCase {
  const char* name;
  Setter setter;
  float given;
  float behavesAs;
};

// Out-of-range and non-finite settings act as the nearest end of the range
// (NaN as the lower end), so a hostile value never reaches the signal.
TEST(VoiceFilterClamping, OutOfRangeSettingsActAsTheRangeEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const ClampCase cases[] = {
      {"cutoff above Nyquist", Setter::Cutoff, 30000.0f, 22050.0f},
      {"cutoff infinite", Setter::Cutoff, inf, 22050.0f},
      {"cutoff negative", Setter::Cutoff, -100.0f, 0.0f},
      {"cutoff NaN", Setter::Cutoff, nan, 0.0f},
      {"resonance 1.5", Setter::Resonance, 1.5f, 1.0f},
      {"resonance negative", Setter::Resonance, -1.0f, 0.0f},
      {"resonance NaN", Setter::Resonance, nan, 0.0f},
      {"noise -0.2", Setter::NoiseAmount, -0.2f, 0.0f},
      {"noise 2", Setter::NoiseAmount, 2.0f, 1.0f},
      {"noise NaN", Setter::NoiseAmount, nan, 0.0f},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceFilter a = freshFilter();
    VoiceFilter b = freshFilter();
    for (VoiceFilter* f : {&a, &b}) {
      f->setCutoff(5000.0f);
      f->setResonance(0.5f);
      f->setNoiseAmount(0.15f);
    }
    auto apply = [&](VoiceFilter& f, float v) {
      switch (c.setter) {
        case Setter::Cutoff:
          f.setCutoff(v);
          break;
        case Setter::Resonance:
          f.setResonance(v);
          break;
        case Setter::NoiseAmount:
          f.setNoiseAmount(v);
          break;
      }
    };
    apply(a, c.given);
    apply(b, c.behavesAs);
    EXPECT_EQ(a.cutoff, b.cutoff);
    EXPECT_EQ(a.resonance, b.resonance);
    EXPECT_EQ(a.noiseAmount, b.noiseAmount);
    EXPECT_EQ(a.fc, b.fc);
    EXPECT_EQ(a.k, b.k);
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.feedback, b.feedback);
    EXPECT_EQ(a.noiseDepth, b.noiseDepth);
  }
}

// With cutoff 0 the stages hold what they had; from a cleared state the
// low-pass outputs stay silent and every mode built on u alone passes the
// input unchanged.
TEST(VoiceFilterSignal, CutoffZeroFromClearedStateHoldsTheStages) {
  struct ModeCase {
    int type, slope;
    bool passesInput;
  };
  const ModeCase modes[] = {{0, 0, false}, {0, 1, false}, {1, 0, true}, {1, 1, true},
                            {2, 0, false}, {2, 1, true},  {3, 0, true}, {3, 1, true}};
  const float inputs[] = {0.5f, -0.25f, 1.0f, 0.125f, -1.0f};
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(testing::Message() << "type " << m.type << " slope " << m.slope);
    VoiceFilter f = freshFilter(m.type, m.slope);
    f.setResonance(1.0f);
    f.setNoiseAmount(0.3f);
    f.setCutoff(0.0f);
    std::uint32_t seed = kNoiseSeedStart;
    for (float in : inputs) {
      float x = in;
      f.filterSample(x, seed);
      EXPECT_EQ(x, m.passesInput ? in : 0.0f);
    }
  }
}

TEST(VoiceFilterNoise, FirstGeneratorStateAfterStartUp) {
  std::uint32_t seed = kNoiseSeedStart;
  const float n = ladderNoise(seed);
  EXPECT_EQ(seed, 4009202705u);
  EXPECT_NEAR(n, 0.8683f, 5e-5f);

  VoiceFilter f = freshFilter();
  std::uint32_t engineSeed = kNoiseSeedStart;
  float x = 0.5f;
  f.filterSample(x, engineSeed);
  EXPECT_EQ(engineSeed, 4009202705u);
}

// Resonance 0 and noise amount 0: a plain four-stage filter; the generator
// still advances, but its values no longer matter.
TEST(VoiceFilterNoise, WithoutResonanceAndNoiseTheSeedDoesNotMatter) {
  VoiceFilter a = freshFilter(0, 1);
  VoiceFilter b = freshFilter(0, 1);
  for (VoiceFilter* f : {&a, &b}) {
    f->setResonance(0.0f);
    f->setNoiseAmount(0.0f);
    f->setCutoff(3000.0f);
  }
  EXPECT_EQ(a.feedback, 0.0f);
  EXPECT_EQ(a.noiseDepth, 0.0f);
  std::uint32_t seedA = 1, seedB = 987654321;
  for (int i = 0; i < 2000; ++i) {
    float xa = std::sin(0.05f * i), xb = xa;
    a.filterSample(xa, seedA);
    b.filterSample(xb, seedB);
    ASSERT_EQ(xa, xb) << "sample " << i;
  }
}

// A stereo frame is the left sample through the first channel's state, then
// the right through the second's, each drawing its own noise value, left
// first: exactly two mono filters taking turns at the generator.
TEST(VoiceFilterNoise, PairIsTwoChannelsDrawingLeftFirst) {
  VoiceFilter stereo = freshFilter(2, 1, 2);
  VoiceFilter left = freshFilter(2, 1);
  VoiceFilter right = freshFilter(2, 1);
  for (VoiceFilter* f : {&stereo, &left, &right}) {
    f->setResonance(0.9f);
    f->setNoiseAmount(0.27f);
    f->setCutoff(1500.0f);
  }
  std::uint32_t pairSeed = kNoiseSeedStart, monoSeed = kNoiseSeedStart;
  for (int i = 0; i < 500; ++i) {
    float xl = std::sin(0.03f * i), xr = std::cos(0.071f * i);
    float ml = xl, mr = xr;
    stereo.filterSamplePair(xl, xr, pairSeed);
    left.filterSample(ml, monoSeed);
    right.filterSample(mr, monoSeed);
    ASSERT_EQ(xl, ml) << "frame " << i;
    ASSERT_EQ(xr, mr) << "frame " << i;
    ASSERT_EQ(pairSeed, monoSeed);
  }
  EXPECT_EQ(stereo.state[0].modes[5], left.state[0].modes[5]);
  EXPECT_EQ(stereo.state[1].modes[7], right.state[0].modes[7]);
}

// The feedback's soft limit keeps full resonance bounded: seconds of
// full-scale input at every mode and across the range never run away.
TEST(VoiceFilterSignal, FullResonanceStaysBoundedOnFullScaleInput) {
  const float cutoffs[] = {20.0f, 200.0f, 1000.0f, 4000.0f, 11025.0f, 22050.0f};
  for (float cutoff : cutoffs) {
    for (int mode = 0; mode < 8; ++mode) {
      SCOPED_TRACE(testing::Message() << "cutoff " << cutoff << " mode " << mode);
      VoiceFilter f = freshFilter(mode / 2, mode % 2);
      f.setResonance(1.0f);
      f.setNoiseAmount(0.3f);
      f.setCutoff(cutoff);
      std::uint32_t seed = kNoiseSeedStart;
      float peak = 0.0f;
      for (int i = 0; i < 3 * 44100; ++i) {
        // A square wave that changes its period, then full-scale noise.
        float x = ((i / (7 + i / 9000)) % 2) ? 1.0f : -1.0f;
        if (i > 2 * 44100) x = ladderNoise(seed) > 0.0f ? 1.0f : -1.0f;
        f.filterSample(x, seed);
        ASSERT_TRUE(std::isfinite(x)) << "sample " << i;
        peak = std::max(peak, std::fabs(x));
      }
      EXPECT_LT(peak, 50.0f);
    }
  }
}

}  // namespace
}  // namespace korval::test
