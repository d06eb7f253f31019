// Where a voice reads, seen through the built plug-in: a stereo sample
// whose left channel is a ramp (frame i holds 100 × (i + 1)) and whose right
// channel is constant. The two channels share the voice's amplitude, so the
// ratio of the outputs gives back the position each frame was read at,
// whatever the envelope and the glide are doing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/platform/settings_store.h"
#include "plugin/engine.h"
#include "tests/support/built_plugin.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_environment.h"
#include "tools/host_loader.h"
#include "tools/zsn_writer.h"

namespace korval::test {
namespace {

constexpr std::int32_t kLength = 200;
constexpr float kConstant = 10000.0f;

class RegionPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    setEnvironment("KORVAL_SETTINGS_DIR", folder.path().c_str());
    tools::ZsnSample ramp;
    ramp.name = "ramp";
    ramp.stereo = true;
    for (std::int32_t i = 0; i < kLength; ++i)
      ramp.frames.push_back(static_cast<std::int16_t>(100 * (i + 1)));
    for (std::int32_t i = 0; i < kLength; ++i)
      ramp.frames.push_back(static_cast<std::int16_t>(kConstant));
    tools::ZsnLibrary library;
    library.categories.push_back({"Test", {{"Ramps", {ramp}}}});
    std::string error;
    ASSERT_TRUE(
        tools::writeFileAtomically(folder / kContentFileNames[0], tools::encodeZsn(library), error))
        << error;
    SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, (folder.path() + "/").c_str());
  }
  void TearDown() override { host.unload(); }

  // Plays the preview pad 0 (the ramp) with the given region at the rate
  // and answers the read position of every sounding frame, in order.
  std::vector<double> positions(float rate, float start, float end, bool reverse, int frames) {
    EXPECT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(rate);
    host.setBlockSize(256);
    host.resume();
    vst2::AEffect* e = host.effect();
    e->setParameter(e, parameterIndex(0, Start), start);
    e->setParameter(e, parameterIndex(0, End), end);
    e->setParameter(e, parameterIndex(0, Reverse), reverse ? 1.0f : 0.0f);
    host.sendMidi({{0, {0x90, kFirstPadNote, 127}}});
    std::vector<double> read;
    for (int done = 0; done < frames; done += 256) {
      host.processReplacing(256);
      const auto& l = host.outputs()[0];
      const auto& r = host.outputs()[1];
      for (int j = 0; j < 256; ++j)
        if (r[static_cast<std::size_t>(j)] != 0.0f)
          read.push_back(static_cast<double>(l[static_cast<std::size_t>(j)]) /
                             r[static_cast<std::size_t>(j)] * kConstant / 100.0 -
                         1.0);
    }
    return read;
  }

  ScratchFolder folder{"korval-region"};
  tools::PluginHost host;
};

// Frames at whole positions, in the order the region asks for them.
std::vector<double> wholeFrames(std::initializer_list<std::pair<int, int>> runs, int repeats) {
  std::vector<double> frames;
  for (int k = 0; k < repeats; ++k)
    for (const auto& [from, to] : runs)
      for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
        frames.push_back(i);
  return frames;
}

TEST_F(RegionPlayback, StartAfterEndWrapsThroughTheSampleEdgeBothWays) {
  struct Case {
    const char* name;
    bool reverse;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // Forward from 0.8 to the end, on from frame 0 to 0.2, back to 0.8.
      {"forward", false, wholeFrames({{160, 199}, {0, 39}}, 4)},
      // Backward from 0.2 down to frame 0, on from the end down to 0.8.
      {"reverse", true, wholeFrames({{39, 0}, {199, 160}}, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> read = positions(44100.0f, 0.8f, 0.2f, c.reverse, 2048);
    host.unload();
    // The first frame sounds at amplitude 0 and is not seen.
    ASSERT_GE(read.size(), c.expected.size());
    for (std::size_t k = 0; k + 1 < c.expected.size(); ++k)
      ASSERT_NEAR(read[k], c.expected[k + 1], 1e-3) << "frame " << k;
  }
}

TEST_F(RegionPlayback, ResampledPlayCarriesTheOvershootPastTheLoopEnd) {
  // 44100 / 58800 = 0.75 sample frames per output frame; the region is
  // 20 .. 100. From 20 the position reaches 99.5 after 106 frames, the next
  // step passes 100 by 0.25 and play continues at 20.25.
  const std::vector<double> read = positions(58800.0f, 0.1f, 0.5f, false, 1024);
  ASSERT_GT(read.size(), 120u);
  for (int k = 1; k <= 106; ++k)
    ASSERT_NEAR(read[static_cast<std::size_t>(k - 1)], 20.0 + 0.75 * k, 1e-3) << k;
  EXPECT_NEAR(read[105], 99.5, 1e-3);
  EXPECT_NEAR(read[106], 20.25, 1e-3);
  EXPECT_NEAR(read[107], 21.0, 1e-3);
}

TEST_F(RegionPlayback, InterpolationAcrossTheSampleEdgeReadsTheWrappedFrames) {
  // Region 175 .. 25 (Start and End exact in binary) through the edge, at
  // 0.75 frames per step: the 33rd step reads at 199.75, between the last
  // frame and the copy of frame 0 after it; the next at 200.5 - 200 = 0.5,
  // whose left neighbour is the copy of the last frame before frame 0.
  const std::vector<double> read = positions(58800.0f, 0.875f, 0.125f, false, 512);
  ASSERT_GT(read.size(), 40u);
  auto frame = [](int i) { return 100.0 * (((i % kLength) + kLength) % kLength + 1); };
  auto cubic = [&](int i, double t) {
    const double sm1 = frame(i - 1), s0 = frame(i), s1 = frame(i + 1), s2 = frame(i + 2);
    return s0 + t * ((s1 - sm1) / 2 +
                     t * (sm1 + 2 * s1 - (5 * s0 + s2) / 2 + t * ((3 * (s0 - s1) - sm1 + s2) / 2)));
  };
  struct Case {
    int step;
    int frame;
    double t;
  } cases[] = {{32, 199, 0.0}, {33, 199, 0.75}, {34, 0, 0.5}, {35, 1, 0.25}};
  for (const Case& c : cases) {
    // The first sounding frame is step 1; the ramp's value is 100 (p + 1).
    EXPECT_NEAR((read[static_cast<std::size_t>(c.step - 1)] + 1.0) * 100.0, cubic(c.frame, c.t),
                0.05)
        << "step " << c.step;
  }
  // A plain ramp would read 200.75 × 100 at 199.75; the wrapped copies pull
  // the cubic far below it, which is what proves they were read.
  EXPECT_LT((read[32] + 1.0) * 100.0, 19000.0);
}

}  // namespace
}  // namespace korval::test
