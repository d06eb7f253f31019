// Sample preparation through the Rubber Band stretcher, judged on synthetic
// material: lengths and guard words, pitch, timing of transients, level,
// clipping; and the preparation loop against stretchers that misbehave.
#include "content/time_stretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "content/sample_prepare.h"

namespace korval {
namespace {

// Feeds synthetic 16-bit material to prepareFrames and measures what comes back. A FrameBlock
// renders a signal, prepare runs it with a key from padKey, and a Prepared owns the result while
// the helpers read frequency and level from it. A second group calls TimeStretcher directly,
// keeping one zeroed state block per job from the first process call to releaseState. The last
// group passes hand-written functions in through StretcherOps, so that the preparation loop itself
// is tested against spans, counts and failures that are chosen exactly.
constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kRate = 44100;

// A frame block laid out as the sample cache holds it: per channel one guard
// word, `length` frames, two guard words.
class FrameBlock {
 public:
  FrameBlock(std::int32_t length, int channels,
             const std::function<double(int, std::int32_t)>& signal)
      : length_(length), channels_(channels), words_(static_cast<size_t>(channels) * (length + 3)) {
    // Channels lie one after another, each stride() words long. With 2000 stereo frames the block
    // has 4006 words, and frame 0 of channel 1 is word 2004.
    for (int c = 0; c < channels; ++c) {
      std::int16_t* f = data() + c * stride();
      // The upper limit is one step below 1.0 because 1.0 × 32768 does not fit in 16 bits; full
      // scale becomes 32767 upwards and -32768 downwards.
      for (std::int32_t i = 0; i < length; ++i)
        f[i] = static_cast<std::int16_t>(
            std::lrint(std::clamp(signal(c, i), -1.0, 32767.0 / 32768.0) * 32768.0));
      // The guards continue the material as a loop: the last frame stands before the first, and
      // the first two frames follow the last.
      f[-1] = f[length - 1];
      f[length] = f[0];
      f[length + 1] = f[1];
    }
  }
  // Points at frame 0 of the first channel, past its leading guard word, so index -1 is valid.
  const std::int16_t* data() const { return words_.data() + 1; }
  std::int16_t* data() { return words_.data() + 1; }
  std::int32_t length() const { return length_; }
  int channels() const { return channels_; }
  std::int32_t stride() const { return length_ + 3; }

 private:
  std::int32_t length_;
  int channels_;
  std::vector<std::int16_t> words_;
};

// Owns what prepareFrames hands back.
struct Prepared {
  PreparedFrames frames;
  bool ok = false;
  ~Prepared() {
    // frames.data points one word into the allocation, at frame 0, so the block to free starts at
    // data - 1. The frames belong to this object only when preparation succeeded. A copy would
    // free them twice, and preparing twice into one object would lose the first block, so each run
    // gets a fresh Prepared passed by reference.
    if (ok) std::free(frames.data - 1);
  }
  // The stride follows from the prepared length, which differs from the source length whenever the
  // tempo changes.
  const std::int16_t* channel(int c) const { return frames.data + c * (frames.length + 3); }
  double at(int c, std::int32_t i) const { return channel(c)[i] / 32768.0; }
};

PadSource padKey(float tempo, std::int32_t semitones, std::int32_t fine, std::int32_t mode,
                 bool formants) {
  // Value initialisation zeroes the fields that are not set below, so two keys differ only in what
  // the test asks for.
  PadSource key{};
  key.sampleRef = {0, 0, 0};
  key.tempo = tempo;
  key.semitones = semitones;
  key.fine = fine;
  key.stretchMode = mode;
  key.formants = formants ? 1 : 0;
  return key;
}

void prepare(const FrameBlock& block, float ownTempo, const PadSource& key, Prepared& out,
             const StretcherOps& ops = kRubberBandStretcherOps) {
  out.ok = prepareFrames(block.data(), block.length(), block.channels(), kRate, ownTempo, key,
                         out.frames, ops);
}

double sine(double hz, double amplitude, std::int32_t i) {
  return amplitude * std::sin(2.0 * kPi * hz * i / kRate);
}

// Frequency from the upward zero crossings (interpolated) between two frames.
double measureFrequency(const Prepared& p, int c, std::int32_t from, std::int32_t to) {
  // A negative first means that no crossing has been found yet; real positions start at 0.
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::int32_t i = from; i + 1 < to; ++i) {
    const double a = p.at(c, i), b = p.at(c, i + 1);
    // One strict and one inclusive comparison count a frame of exactly zero once, not twice.
    if (a < 0.0 && b >= 0.0) {
      // Places the crossing on the straight line between the two frames. With a = -0.01 and b =
      // 0.03 it lies a quarter of a frame after i.
      const double t = i + a / (a - b);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods. Five crossings that span 400 frames give 4 × 44100 / 400 =
  // 441 Hz.
  return (crossings - 1) * kRate / (last - first);
}

// Needs to > from, since the sum is divided by the number of frames.
double rms(const Prepared& p, int c, std::int32_t from, std::int32_t to) {
  double sum = 0.0;
  for (std::int32_t i = from; i < to; ++i) sum += p.at(c, i) * p.at(c, i);
  return std::sqrt(sum / (to - from));
}

std::string modeName(std::int32_t mode) { return mode == 3 ? "multiband" : "standard"; }

// ---------------------------------------------------------------------------

TEST(PrepareFrames, LeavesFramesAsReadWithoutTempoOrPitchChange) {
  const FrameBlock block(1000, 1, [](int, std::int32_t i) { return sine(440, 0.5, i); });
  Prepared p;
  prepare(block, 120.0f, padKey(120.0f, 0, 0, 1, false), p);
  // False also means that there was nothing to do: equal tempos and no transposition produce no
  // new block, and the caller goes on with the frames it has.
  EXPECT_FALSE(p.ok);
}

TEST(PrepareFrames, RefusesHostileKeys) {
  const FrameBlock block(2000, 2, [](int, std::int32_t i) { return sine(440, 0.5, i); });
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // The stretch ratio is own tempo over pad tempo. 10 over 240 is about 0.042, and 1.0e9 over 1
  // would turn 2000 frames into 2 × 10^12, far more than a 32-bit length can hold.
  struct Case {
    const char* name;
    float ownTempo;
    float padTempo;
  } cases[] = {
      {"pad tempo zero", 120.0f, 0.0f},   {"pad tempo negative", 120.0f, -90.0f},
      {"pad tempo NaN", 120.0f, nan},     {"pad tempo infinite", 120.0f, inf},
      {"own tempo zero", 0.0f, 120.0f},   {"own tempo NaN", nan, 120.0f},
      {"ratio below 0.1", 10.0f, 240.0f}, {"absurd length", 1.0e9f, 1.0f},
  };
  for (const Case& c : cases) {
    Prepared p;
    prepare(block, c.ownTempo, padKey(c.padTempo, 0, 0, 1, false), p);
    EXPECT_FALSE(p.ok) << c.name;
  }
  Prepared none;
  EXPECT_FALSE(prepareFrames(block.data(), 0, 1, kRate, 120.0f, padKey(100.0f, 0, 0, 1, false),
                             none.frames));
  // The block holds two channels, so a count of three has to be refused before anything is read
  // from a third.
  EXPECT_FALSE(prepareFrames(block.data(), 2000, 3, kRate, 120.0f, padKey(100.0f, 0, 0, 1, false),
                             none.frames));
}

TEST(PrepareFrames, HugeTranspositionsStayWithinTheStretchersRange) {
  const FrameBlock block(8000, 1, [](int, std::int32_t i) { return sine(440, 0.5, i); });
  // The lowest value is written as a subtraction because 2147483648 does not fit in an int. Equal
  // tempos keep the ratio at 1, so the length must stay 8000 however far the pitch is pushed.
  for (std::int32_t semitones : {2147483647, -2147483647 - 1, 1000}) {
    Prepared p;
    prepare(block, 120.0f, padKey(120.0f, semitones, 0, 1, true), p);
    ASSERT_TRUE(p.ok) << semitones;
    EXPECT_EQ(p.frames.length, 8000);
  }
}

struct LengthCase {
  const char* name;
  float ownTempo;
  float padTempo;
  std::int32_t length;
  int channels;
  std::int32_t mode;
  std::int32_t semitones;
};

class PreparedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PreparedLength, IsTheRoundedStretchWithGuardWordsAndSoundToTheEnd) {
  const LengthCase& c = GetParam();
  const FrameBlock block(c.length, c.channels,
                         [](int ch, std::int32_t i) { return sine(ch ? 660 : 440, 0.4, i); });
  Prepared p;
  prepare(block, c.ownTempo, padKey(c.padTempo, c.semitones, 0, c.mode, false), p);
  ASSERT_TRUE(p.ok);
  const double ratio = static_cast<double>(c.ownTempo) / c.padTempo;
  // 30011 frames at 120 over 100 make 36013.2, which rounds to 36013; 33333 frames at 97 over 121
  // make about 26721.5, just under the half, and round to 26721.
  const auto expected = static_cast<std::int32_t>(std::nearbyint(c.length * ratio));
  ASSERT_EQ(p.frames.length, expected);
  // The level check below covers the stretch from 150 ms to 50 ms before the end. A sine of
  // amplitude 0.4 has an RMS of about 0.28, so 0.2 allows some loss but not silence or padding.
  const std::int32_t n = p.frames.length;
  for (int ch = 0; ch < c.channels; ++ch) {
    const std::int16_t* f = p.channel(ch);
    EXPECT_EQ(f[-1], f[n - 1]) << "channel " << ch;
    EXPECT_EQ(f[n], f[0]) << "channel " << ch;
    EXPECT_EQ(f[n + 1], f[1]) << "channel " << ch;
    // The tone runs to the end (its last 50 ms fade with the analysis
    // window): the stretch covers the whole material instead of trailing
    // off into padding.
    EXPECT_GT(rms(p, ch, n - 6615, n - 2205), 0.2) << "channel " << ch;
  }
}

// The tempo pairs give ratios from one half (120 over 240) to four (240 over 60). Lengths such as
// 30011 and 33333 do not divide evenly, so rounding matters there.
INSTANTIATE_TEST_SUITE_P(
    Ratios, PreparedLength,
    ::testing::Values(LengthCase{"half_88200_to_44100", 120, 240, 88200, 2, 1, 0},
                      LengthCase{"half_multiband", 120, 240, 88200, 2, 3, 0},
                      LengthCase{"slower_120_to_100", 120, 100, 30011, 1, 1, 0},
                      LengthCase{"faster_100_to_133", 100, 133.33f, 44100, 2, 3, 0},
                      LengthCase{"quarter_speed", 240, 60, 12000, 1, 1, 0},
                      LengthCase{"four_times_faster", 240, 60, 12000, 2, 3, 0},
                      LengthCase{"pitch_only", 120, 120, 20000, 2, 1, 5},
                      LengthCase{"tempo_and_pitch", 97, 121, 33333, 1, 3, -7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreparedLength, HalfOf88200FramesIs44100WithWrappedGuard) {
  const FrameBlock block(88200, 2,
                         [](int ch, std::int32_t i) { return sine(ch ? 300 : 200, 0.5, i); });
  Prepared p;
  prepare(block, 120.0f, padKey(240.0f, 0, 0, 1, false), p);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.frames.length, 44100);
  for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(p.channel(ch)[-1], p.channel(ch)[44099]);
}

struct SoundCase {
  std::int32_t mode;
  int channels;
  bool formants;
};

std::string soundCaseName(const ::testing::TestParamInfo<SoundCase>& info) {
  return modeName(info.param.mode) + (info.param.channels == 2 ? "_stereo" : "_mono") +
         (info.param.formants ? "_formants" : "");
}

class PreparedSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(PreparedSound, SineUpThreeSemitonesIs523Hz) {
  const SoundCase& c = GetParam();
  const FrameBlock block(3 * kRate, c.channels,
                         [](int, std::int32_t i) { return sine(440, 0.5, i); });
  // The second tempo adds a stretch of 1.2 to the same transposition. The expected pitch stays 440
  // × 2^(3/12) = 523.25 Hz, which shows that tempo does not leak into pitch.
  for (float padTempo : {120.0f, 100.0f}) {
    Prepared p;
    prepare(block, 120.0f, padKey(padTempo, 3, 0, c.mode, c.formants), p);
    ASSERT_TRUE(p.ok);
    // Only the middle half is measured, away from the start and end where the analysis window
    // fades the tone.
    const std::int32_t n = p.frames.length;
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_NEAR(measureFrequency(p, ch, n / 4, 3 * n / 4), 523.25, 523.25 * 0.005)
          << "pad tempo " << padTempo << " channel " << ch;
  }
}

TEST_P(PreparedSound, FineTuneAddsHundredthsOfASemitone) {
  const SoundCase& c = GetParam();
  const FrameBlock block(2 * kRate, c.channels,
                         [](int, std::int32_t i) { return sine(440, 0.5, i); });
  Prepared p;
  // -2 semitones + 50 cents = 1.5 semitones down.
  prepare(block, 120.0f, padKey(120.0f, -2, 50, c.mode, c.formants), p);
  ASSERT_TRUE(p.ok);
  // About 403.5 Hz, with a tolerance of 2 Hz. Ignoring the fine value would give 392 Hz and
  // subtracting it about 381 Hz, so both mistakes are caught.
  const double expected = 440.0 * std::exp2(-1.5 / 12.0);
  const std::int32_t n = p.frames.length;
  EXPECT_NEAR(measureFrequency(p, 0, n / 4, 3 * n / 4), expected, expected * 0.005);
}

// Eight equal harmonics of 220 Hz: a tone with a flat spectral envelope, so
// that formant correction leaves its level alone (a lone sine's envelope is
// one peak that the pitch moves away from).
constexpr double kHarmonicAmplitude = 0.08;
// Each harmonic starts k radians into its cycle, so they do not all rise together from zero. Even
// if all eight peaks met, the sum would be 8 × 0.08 = 0.64, so the source block is not clipped.
double harmonicTone(std::int32_t i) {
  double v = 0.0;
  for (int k = 1; k <= 8; ++k)
    v += kHarmonicAmplitude * std::sin(2.0 * kPi * 220.0 * k * i / kRate + k);
  return v;
}

TEST_P(PreparedSound, SteadyToneKeepsItsLevelWithinOneDecibel) {
  const SoundCase& c = GetParam();
  const FrameBlock block(3 * kRate, c.channels,
                         [](int, std::int32_t i) { return harmonicTone(i); });
  // Sines of different frequencies add in power, each giving half its squared amplitude: 0.08 × √4
  // = 0.16.
  const double inputRms = kHarmonicAmplitude * std::sqrt(8 * 0.5);
  struct Setting {
    float padTempo;
    std::int32_t semitones;
  } settings[] = {{100.0f, 0}, {150.0f, 0}, {120.0f, 4}, {90.0f, -3}};
  for (const Setting& s : settings) {
    Prepared p;
    prepare(block, 120.0f, padKey(s.padTempo, s.semitones, 0, c.mode, c.formants), p);
    ASSERT_TRUE(p.ok);
    const std::int32_t n = p.frames.length;
    for (int ch = 0; ch < c.channels; ++ch) {
      // One decibel either way is a factor of about 1.12, so for an input level of 0.16 the result
      // has to lie between about 0.143 and 0.180.
      const double db = 20.0 * std::log10(rms(p, ch, n / 4, 3 * n / 4) / inputRms);
      EXPECT_LT(std::fabs(db), 1.0) << "tempo " << s.padTempo << " semitones " << s.semitones
                                    << " channel " << ch << ": " << db << " dB";
    }
  }
}

TEST_P(PreparedSound, ClickTrainFollowsTheNewTempo) {
  const SoundCase& c = GetParam();
  // A click on every beat at 120 BPM (22050 frames), for eight beats.
  constexpr std::int32_t beat = 22050;
  const FrameBlock block(8 * beat, c.channels, [](int, std::int32_t i) {
    const std::int32_t k = i % beat;
    return k < 64 ? 0.8 * std::exp(-k / 12.0) * std::cos(2.0 * kPi * 3000.0 * k / kRate) : 0.0;
  });
  Prepared p;
  prepare(block, 120.0f, padKey(100.0f, 0, 0, c.mode, c.formants), p);
  ASSERT_TRUE(p.ok);
  // Multiplying before dividing keeps this exact in integers: 176400 × 6 / 5 = 211680.
  ASSERT_EQ(p.frames.length, 8 * beat * 6 / 5);
  // Each click is placed at the centre of its energy; the window spans
  // half a beat either side of where it belongs.
  const double newBeat = beat * 1.2;
  // 88 frames, or 2 ms. The click's own energy centres a few frames after its onset, which is
  // small beside that.
  const double tolerance = 0.002 * kRate;
  for (int ch = 0; ch < c.channels; ++ch) {
    for (int k = 0; k < 8; ++k) {
      const double expected = k * newBeat;
      // New beats are 26460 frames apart. Click 0 has only the half window from 0 to 13230, while
      // click 7, expected at 185220, is searched from 171990 to 198450, so no window reaches into
      // a neighbour's beat.
      const auto from = static_cast<std::int32_t>(std::max(0.0, expected - newBeat / 2));
      const auto to =
          static_cast<std::int32_t>(std::min<double>(p.frames.length, expected + newBeat / 2));
      double energy = 0.0, moment = 0.0;
      for (std::int32_t i = from; i < to; ++i) {
        const double e = p.at(ch, i) * p.at(ch, i);
        energy += e;
        moment += e * i;
      }
      // Silence would also make the division below meaningless, so the test stops here.
      ASSERT_GT(energy, 0.0) << "click " << k << " missing";
      EXPECT_NEAR(moment / energy, expected, tolerance) << "click " << k << " channel " << ch;
    }
  }
}

TEST_P(PreparedSound, FullScaleMaterialNeverWrapsIntoTheOppositeRail) {
  const SoundCase& c = GetParam();
  struct Material {
    const char* name;
    std::function<double(int, std::int32_t)> signal;
  } materials[] = {
      {"square", [](int, std::int32_t i) { return (i / 50) % 2 ? -1.0 : 1.0; }},
      {"sine", [](int, std::int32_t i) { return sine(100, 1.0, i); }},
  };
  for (const Material& m : materials) {
    const FrameBlock block(kRate, c.channels, m.signal);
    // Each pass changes one thing: 0 semitones goes with pad tempo 80, a stretch of 1.5, and 7
    // semitones with an unchanged tempo. Tempo 120 with 0 semitones would produce no block at all.
    for (std::int32_t semitones : {0, 7}) {
      Prepared p;
      prepare(block, 120.0f, padKey(semitones ? 120.0f : 80.0f, semitones, 0, c.mode, c.formants),
              p);
      ASSERT_TRUE(p.ok);
      const std::int32_t n = p.frames.length;
      for (int ch = 0; ch < c.channels; ++ch) {
        // A wrapped frame shows as a jump across most of the range between
        // neighbours, which no band-limited output of these signals has.
        // A square's own edges cross the range too, but never for a single
        // frame.
        int wraps = 0;
        const std::int16_t* f = p.channel(ch);
        // Both neighbours must be far away. A frame wrapped to -32760 between two at 32700 differs
        // by 65460 on each side and counts, while a square's edge is far from one neighbour only.
        // The bounds keep the guard words out of the comparison.
        for (std::int32_t i = 1; i + 1 < n; ++i)
          if (std::abs(f[i] - f[i - 1]) > 50000 && std::abs(f[i] - f[i + 1]) > 50000) ++wraps;
        EXPECT_EQ(wraps, 0) << m.name << " semitones " << semitones << " channel " << ch;
      }
    }
  }
}

// These four cases are not every combination, but each mode runs with mono and stereo, and with
// formants on and off.
INSTANTIATE_TEST_SUITE_P(Engines, PreparedSound,
                         ::testing::Values(SoundCase{1, 1, false}, SoundCase{1, 2, true},
                                           SoundCase{3, 1, true}, SoundCase{3, 2, false}),
                         soundCaseName);

// ---------------------------------------------------------------------------
// The stretcher's own contract, driven directly.

TEST(TimeStretcher, ReleaseIsSafeOnAFreshBlockAndTwice) {
  // The zeroed block stands for a state in which no job was ever started. Release must accept it,
  // accept it again, and accept null.
  std::vector<unsigned char> state(static_cast<size_t>(TimeStretcher::stateSize()), 0);
  TimeStretcher::releaseState(state.data());
  TimeStretcher::releaseState(state.data());
  TimeStretcher::releaseState(nullptr);
}

TEST(TimeStretcher, StoppingEarlyAndReleasingFreesTheJob) {
  // Run under a leak checker, this shows a stretcher abandoned after a few
  // passes being freed by releaseState.
  std::vector<unsigned char> state(static_cast<size_t>(TimeStretcher::stateSize()), 0);
  std::vector<float> left(TimeStretcher::kBufferFrames), right(TimeStretcher::kBufferFrames);
  // The array has eight slots whatever the channel count; the unused ones stay null.
  float* buffers[8] = {left.data(), right.data()};
  TimeStretcher::begin(state.data(), 100000);
  std::int32_t inPos = 0, inCount = 4096;
  // process changes inPos and inCount to name the span it wants next, and the following pass hands
  // them straight back. The buffers are not refilled, since only the life of the job matters here,
  // not its sound.
  for (int pass = 0; pass < 3; ++pass) {
    const std::int32_t r = TimeStretcher::process(1.3, 1.1, 1.0, 3, 44100.0f, 2, 1, inPos, inCount,
                                                  buffers, state.data());
    ASSERT_GE(r, 0);
    // A caller fills inCount frames per channel before the next pass, so a larger request would
    // run past its buffers.
    ASSERT_LE(inCount, TimeStretcher::kBufferFrames);
  }
  TimeStretcher::releaseState(state.data());
}

TEST(TimeStretcher, RefusesBadArguments) {
  // All cases share this state, so the last one, a first span that does not start at 0, is a real
  // first call only if the refusals before it started no job.
  std::vector<unsigned char> state(static_cast<size_t>(TimeStretcher::stateSize()), 0);
  std::vector<float> work(TimeStretcher::kBufferFrames);
  float* buffers[8] = {work.data()};
  float* none[8] = {};
  struct Case {
    const char* name;
    double ratio;
    std::int32_t channels;
    std::int32_t inPos;
    std::int32_t inCount;
    float* const* buffers;
  } cases[] = {
      {"no channels", 1.2, 0, 0, 100, buffers},
      {"nine channels", 1.2, 9, 0, 100, buffers},
      {"missing buffer", 1.2, 1, 0, 100, none},
      {"span past the buffers", 1.2, 1, 0, 8193, buffers},
      {"negative span", 1.2, 1, 0, -1, buffers},
      {"NaN ratio", std::nan(""), 1, 0, 100, buffers},
      {"first span not at 0", 1.2, 1, 5, 100, buffers},
  };
  for (const Case& c : cases) {
    // process takes both by reference, so it gets copies and the table stays as written.
    std::int32_t inPos = c.inPos, inCount = c.inCount;
    EXPECT_EQ(TimeStretcher::process(c.ratio, 1.0, 1.0, 1, 44100.0f, c.channels, 1, inPos, inCount,
                                     c.buffers, state.data()),
              -1)
        << c.name;
  }
  TimeStretcher::releaseState(state.data());
}

TEST(TimeStretcher, WithoutBeginStreamsAlignedToInputFrameZero) {
  // The three operations alone, as a caller that never names the length
  // drives them: an impulse at input frame 10000 comes out at 10000 × ratio.
  for (std::int32_t mode : {1, 3}) {
    std::vector<unsigned char> state(static_cast<size_t>(TimeStretcher::stateSize()), 0);
    std::vector<float> work(TimeStretcher::kBufferFrames);
    float* buffers[8] = {work.data()};
    const double ratio = 1.25;
    std::vector<float> output;
    std::int32_t inPos = 0, inCount = 4096;
    // The pass limit ends the test if the stretcher stops delivering; the size check after the
    // loop then reports it.
    for (int pass = 0; pass < 400 && output.size() < 20000; ++pass) {
      // The same buffer carries input in and output back, so it is filled anew on each pass. The
      // impulse is placed by absolute position, so it lands on frame 10000 whatever span was asked
      // for.
      for (std::int32_t k = 0; k < inCount; ++k) work[k] = inPos + k == 10000 ? 0.9f : 0.0f;
      const std::int32_t r = TimeStretcher::process(ratio, 1.0, 1.0, mode, 44100.0f, 1, 1, inPos,
                                                    inCount, buffers, state.data());
      ASSERT_GE(r, 0);
      output.insert(output.end(), work.begin(), work.begin() + r);
    }
    TimeStretcher::releaseState(state.data());
    ASSERT_GE(output.size(), 20000u) << modeName(mode);
    double energy = 0.0, moment = 0.0;
    // The impulse is expected at 10000 × 1.25 = 12500, and the window reaches 5000 frames to
    // either side. The size check above guarantees that these indices exist.
    for (size_t i = 7500; i < 17500; ++i) {
      energy += output[i] * output[i];
      moment += output[i] * output[i] * i;
    }
    ASSERT_GT(energy, 0.0) << modeName(mode);
    EXPECT_NEAR(moment / energy, 10000 * ratio, 0.002 * kRate) << modeName(mode);
  }
}

// ---------------------------------------------------------------------------
// Stretchers that misbehave: the loop must end and leave the frames as read.

std::int32_t tinyState() { return 16; }
std::int32_t noLatency(double, double, double, std::int32_t, float) { return 0; }
// Keeps asking for input and never delivers, so a loop that waits only for output would run
// forever.
std::int32_t stuck(double, double, double, std::int32_t, float, std::int32_t, std::int32_t,
                   std::int32_t&, std::int32_t& inCount, float* const[8], void*) {
  inCount = 8192;
  return 0;
}
std::int32_t failing(double, double, double, std::int32_t, float, std::int32_t, std::int32_t,
                     std::int32_t&, std::int32_t&, float* const[8], void*) {
  return -1;
}
std::int32_t trickle(double, double, double, std::int32_t, float, std::int32_t, std::int32_t,
                     std::int32_t& inPos, std::int32_t& inCount, float* const[8], void*) {
  // One frame every 1000 passes: progress, but not enough to be worth
  // waiting for.
  static int calls = 0;
  inPos = 0;
  inCount = 1;
  // The 24000 frames wanted by the test would take 24 million passes at this rate, so a loop that
  // merely checks for some progress would seem to hang.
  return ++calls % 1000 == 0 ? 1 : 0;
}
std::int32_t overflowing(double, double, double, std::int32_t, float, std::int32_t, std::int32_t,
                         std::int32_t&, std::int32_t&, float* const[8], void*) {
  // Claims more frames than the loop's buffers hold and writes none, so the count has to be
  // checked before anything is copied.
  return 9000;
}
std::int32_t wildSpans(double, double, double, std::int32_t, float, std::int32_t channels,
                       std::int32_t, std::int32_t& inPos, std::int32_t& inCount,
                       float* const buffers[8], void*) {
  // Spans far outside the material and the buffers, output beyond the
  // rails: the loop reads only the material and stores clamped frames.
  static int calls = 0;
  ++calls;
  // Adding the count of 1000000 to 2147483000 passes the 32-bit limit of 2147483647, so a span's
  // end cannot be worked out in 32 bits. The negative position and the count of -5 test the other
  // side.
  inPos = calls % 2 ? 2147483000 : -2147483000;
  inCount = calls % 3 ? 1000000 : -5;
  for (std::int32_t c = 0; c < channels; ++c)
    for (int k = 0; k < 4096; ++k) buffers[c][k] = k % 2 ? 7.0f : -7.0f;
  return 4096;
}
int releases = 0;
void countRelease(void*) { ++releases; }

TEST(PrepareLoop, EndsAndKeepsTheFramesWhenTheStretcherMisbehaves) {
  const FrameBlock block(20000, 2, [](int, std::int32_t i) { return sine(440, 0.5, i); });
  struct Case {
    const char* name;
    // The functions share one signature, so the pointer type taken from stuck fits all of them.
    decltype(&stuck) process;
  } cases[] = {{"no progress", stuck},
               {"failure", failing},
               {"trickle", trickle},
               {"more than the buffers", overflowing}};
  for (const Case& c : cases) {
    // The counter is global and has to start from zero for each case.
    releases = 0;
    const StretcherOps ops{tinyState, noLatency, nullptr, c.process, countRelease};
    Prepared p;
    prepare(block, 120.0f, padKey(100.0f, 0, 0, 1, false), p, ops);
    EXPECT_FALSE(p.ok) << c.name;
    // Exactly one release per run, even after a failure: none would leak the stretcher's job, and
    // two would release it again.
    EXPECT_EQ(releases, 1) << c.name;
  }
}

TEST(PrepareLoop, ReadsOnlyTheMaterialAndClampsWhateverComesBack) {
  const FrameBlock block(20000, 2, [](int, std::int32_t i) { return sine(440, 0.5, i); });
  const StretcherOps ops{tinyState, noLatency, nullptr, wildSpans, nullptr};
  Prepared p;
  prepare(block, 120.0f, padKey(100.0f, 0, 0, 1, false), p, ops);
  ASSERT_TRUE(p.ok);
  // 20000 × 120 / 100. At 4096 frames a pass this takes six passes, the last of them only partly
  // used.
  ASSERT_EQ(p.frames.length, 24000);
  // Even frames come back as -7.0 and are held at the lower rail. 4096 is even, so the pattern
  // continues unbroken across passes, and looking at channel 1 shows that the second channel is
  // clamped as well.
  EXPECT_EQ(p.channel(1)[0], -32768);
  EXPECT_EQ(p.channel(1)[1], 32765);  // 0.9999 × 32768, rounded
}

std::int32_t bigLatency(double, double, double, std::int32_t, float) { return 3000; }
std::int32_t counting(double, double, double, std::int32_t, float, std::int32_t channels,
                      std::int32_t, std::int32_t& inPos, std::int32_t& inCount,
                      float* const buffers[8], void*) {
  // Output frame k of the job carries k / 2^20, so the test can see which
  // frames the loop kept.
  static std::int32_t next = 0;
  // Restarts the numbering on the first pass of a job, recognised by its opening span of 4096
  // frames at position 0. Moving inPos on below keeps later passes from matching. If the loop
  // opened with another span, the count would carry over from an earlier run.
  if (inPos == 0 && inCount == 4096) next = 0;
  for (std::int32_t c = 0; c < channels; ++c)
    for (std::int32_t k = 0; k < 1000; ++k) buffers[c][k] = (next + k) / 1048576.0f;
  next += 1000;
  inPos += 1;
  inCount = 10;
  return 1000;
}

TEST(PrepareLoop, DropsTheLeadInTheStretcherReports) {
  const FrameBlock block(10000, 1, [](int, std::int32_t) { return 0.0; });
  const StretcherOps ops{tinyState, bigLatency, nullptr, counting, nullptr};
  Prepared p;
  prepare(block, 120.0f, padKey(240.0f, 0, 0, 1, false), p, ops);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.frames.length, 5000);
  // A stored value is the job's frame number divided by 32, so frame 3000 gives 93.75, rounded to
  // 94. Without dropping the 3000 frames of latency this would be 0.
  EXPECT_EQ(p.channel(0)[0], std::lrint(3000 * 32768.0 / 1048576.0));
  // The last kept frame is 3000 + 4999 = 7999, stored as 250. The loop therefore has to run eight
  // passes of 1000 frames to fill 5000, and not stop after five.
  EXPECT_EQ(p.channel(0)[4999], std::lrint(7999 * 32768.0 / 1048576.0));
}

}  // namespace
}  // namespace korval
