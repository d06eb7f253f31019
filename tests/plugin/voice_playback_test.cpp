// Voices heard through the built plug-in: a small content library written
// for the test, the plug-in loaded as a host loads it, notes sent as MIDI and
// blocks rendered as a host renders them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/platform/settings_store.h"
#include "tests/support/built_plugin.h"
#if !defined(_WIN32)
#include "tests/support/alloc_counter.h"
#endif
#include "plugin/engine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_environment.h"
#include "tools/host_loader.h"
#include "tools/zsn_writer.h"

namespace korval::test {
namespace {

constexpr std::int32_t kLength = 4096;

std::vector<std::int16_t> scrambled(std::int32_t length, std::uint32_t salt) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(length));
  std::uint32_t x = 2463534242u ^ salt;
  for (auto& f : frames) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    f = static_cast<std::int16_t>(static_cast<std::int32_t>(x % 60001u) - 30000);
  }
  return frames;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    folder = scratch.path();
    // Settings of this process only: the content folder of this test.
    setEnvironment("KORVAL_SETTINGS_DIR", folder.c_str());

    tools::ZsnSample monoSample;
    monoSample.name = "mono";
    monoSample.frames = scrambled(kLength, 1);
    tools::ZsnSample stereoSample;
    stereoSample.name = "stereo";
    stereoSample.stereo = stereoSample.masked = true;
    stereoSample.frames = scrambled(kLength, 2);
    const auto right = scrambled(kLength, 3);
    stereoSample.frames.insert(stereoSample.frames.end(), right.begin(), right.end());
    tools::ZsnLibrary library;
    library.categories.push_back({"Test", {{"Voices", {monoSample, stereoSample}}}});
    mono = monoSample.frames;
    stereoLeft.assign(stereoSample.frames.begin(), stereoSample.frames.begin() + kLength);
    stereoRight = right;
    ASSERT_EQ(tools::checkZsnLimits(library), "");
    std::string error;
    ASSERT_TRUE(tools::writeFileAtomically(folder + "/" + kContentFileNames[0],
                                           tools::encodeZsn(library), error))
        << error;
    SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, (folder + "/").c_str());

    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
    host.resume();
    host.prepareBuffers(512);
  }
  void TearDown() override { host.unload(); }

  void setPad(int pad, SlotParameter p, float value) {
    host.effect()->setParameter(host.effect(), parameterIndex(pad, p), value);
  }
  void note(int time, int note, int velocity) {
    host.sendMidi({{time,
                    {static_cast<std::uint8_t>(velocity ? 0x90 : 0x80),
                     static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)}}});
  }
  // Renders frames in host blocks of 512 and answers all eight channels.
  std::vector<std::vector<float>> render(int frames) {
    std::vector<std::vector<float>> out(kOutputCount);
    for (int done = 0; done < frames; done += 512) {
      host.processReplacing(512);
      for (int c = 0; c < kOutputCount; ++c)
        out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                host.outputs()[static_cast<std::size_t>(c)].begin(),
                                                host.outputs()[static_cast<std::size_t>(c)].end());
    }
    return out;
  }

  ScratchFolder scratch{"korval-voice"};
  std::string folder;
  tools::PluginHost host;
  std::vector<std::int16_t> mono, stereoLeft, stereoRight;
};

// Once the attack and the amplitude glide have settled at full level, each
// output frame is the sample frame of its position, on the voice's pair
// only: a mono sample on both channels, a stereo one channel by channel.
TEST_F(Playback, FramesArriveExactlyOnTheVoicesPair) {
  struct Case {
    const char* name;
    int pad;
    float output;
    int firstChannel;
  };
  const Case cases[] = {{"mono on pair 0", 0, 0.0f, 0},
                        {"stereo on pair 2", 1, 2.0f, 4},
                        {"stereo with Output 7 clamped to the last pair", 1, 7.0f, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.dispatch(vst2::effMainsChanged, 0, 1);  // resume clears the voices
    setPad(c.pad, Volume, 1.0f);
    setPad(c.pad, Output, c.output);
    note(0, kFirstPadNote + c.pad, 127);
    // The block phase: the resume keeps the tick phase, so the note starts
    // at the first boundary of this block, found as the first sound.
    const auto out = render(12288);
    const auto& l = out[static_cast<std::size_t>(c.firstChannel)];
    const auto& r = out[static_cast<std::size_t>(c.firstChannel + 1)];
    int start = 0;
    while (start < 600 && l[static_cast<std::size_t>(start)] == 0.0f &&
           r[static_cast<std::size_t>(start)] == 0.0f)
      ++start;
    --start;  // the first frame is rendered at amplitude 0
    ASSERT_GE(start, 0);
    for (int j = start + 6000; j < 12288; ++j) {
      const int i = (j - start) % kLength;
      const float expectL =
          (c.pad == 0 ? mono : stereoLeft)[static_cast<std::size_t>(i)] / 32768.0f;
      const float expectR =
          (c.pad == 0 ? mono : stereoRight)[static_cast<std::size_t>(i)] / 32768.0f;
      ASSERT_NEAR(l[static_cast<std::size_t>(j)], expectL, 2e-5f) << "frame " << j;
      ASSERT_NEAR(r[static_cast<std::size_t>(j)], expectR, 2e-5f) << "frame " << j;
    }
    for (int ch = 0; ch < kOutputCount; ++ch) {
      if (ch == c.firstChannel || ch == c.firstChannel + 1) continue;
      for (float x : out[static_cast<std::size_t>(ch)]) ASSERT_EQ(x, 0.0f) << "channel " << ch;
    }
    note(0, kFirstPadNote + c.pad, 0);
    render(1024);
  }
}

// A one-shot voice ends at the region's end; the accumulating call leaves
// the rest of the host's frames exactly as they were.
TEST_F(Playback, OneShotLeavesTheRestOfTheBlockUntouched) {
  setPad(0, Volume, 1.0f);
  setPad(0, PlaybackMode, 1.0f);
  setPad(0, End, 0.125f);  // 512 frames
  note(0, kFirstPadNote, 127);
  host.prepareBuffers(2048);
  for (auto& channel : host.outputs()) std::fill(channel.begin(), channel.end(), 0.25f);
  host.processAccumulating(2048);
  const auto& l = host.outputs()[0];
  int last = -1;
  for (int j = 0; j < 2048; ++j)
    if (l[static_cast<std::size_t>(j)] != 0.25f) last = j;
  ASSERT_GT(last, 400);
  EXPECT_LT(last, 512 + 45);  // the region's 512 frames from a boundary in the first tick
  for (int j = last + 1; j < 2048; ++j) ASSERT_EQ(l[static_cast<std::size_t>(j)], 0.25f);
  for (int c = 2; c < kOutputCount; ++c)
    for (float x : host.outputs()[static_cast<std::size_t>(c)]) ASSERT_EQ(x, 0.25f);
}

#if !defined(_WIN32)
// 48 filtered stereo voices at once (one pad retriggered 48 times, the
// filter at full resonance): process allocates nothing. (KORVAL.dll has
// a runtime of its own, whose allocations a test program cannot count.)
TEST_F(Playback, FortyEightFilteredStereoVoicesAllocateNothing) {
  setPad(1, FilterActive, 1.0f);
  setPad(1, FilterType, 2.0f);
  setPad(1, FilterSlope, 1.0f);
  setPad(1, Cutoff, 0.4f);
  setPad(1, Resonance, 1.0f);
  setPad(1, Volume, 0.3f);
  render(512);
  std::vector<tools::MidiMessage> notes;
  for (int i = 0; i < 48; ++i) notes.push_back({i * 10, {0x90, kFirstPadNote + 1, 100}});
  host.sendMidi(notes);
  startCountingAllocations();
  for (int block = 0; block < 200; ++block) host.processReplacing(512);
  const std::size_t allocations = stopCountingAllocations();
  EXPECT_EQ(allocations, 0u);
  float peak = 0.0f;
  for (float x : host.outputs()[0]) {
    ASSERT_TRUE(std::isfinite(x));
    peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.0f);
}
#endif

// The tail of a long release decays to exact zero: no output frame ever
// becomes denormal on the way.
TEST_F(Playback, ALongReleaseTailNeverTurnsDenormal) {
  setPad(1, Volume, 1.0f);
  setPad(1, Release, 1.0f);  // eight seconds
  setPad(1, FilterActive, 1.0f);
  setPad(1, Cutoff, 0.3f);
  setPad(1, Resonance, 0.7f);
  note(0, kFirstPadNote + 1, 127);
  render(4096);
  note(0, kFirstPadNote + 1, 0);
  bool silentAtEnd = true;
  for (int block = 0; block < 9 * 44100 / 512; ++block) {
    host.processReplacing(512);
    for (int c = 0; c < 2; ++c)
      for (float x : host.outputs()[static_cast<std::size_t>(c)]) {
        ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << "block " << block;
        ASSERT_TRUE(std::isfinite(x));
      }
  }
  for (float x : host.outputs()[0]) silentAtEnd = silentAtEnd && x == 0.0f;
  EXPECT_TRUE(silentAtEnd) << "the voice has ended after its release";
}

}  // namespace
}  // namespace korval::test
