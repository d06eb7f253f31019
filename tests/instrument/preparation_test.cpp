// Preparing many pads at once: the samples are prepared side by side, each
// into its own entry, and the frames one instance holds, prepared or as
// read, are limited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/content_fixture.h"
#include "tests/support/instrument_fixture.h"

namespace korval::test {
namespace {

constexpr std::int32_t kFrames = 4410;
constexpr int kPads = 6;

// kPads copies of one loop at 120 BPM.
tools::ZsnLibrary loopLibrary() {
  tools::ZsnSample s;
  s.tempo = 120.0f;
  for (std::int32_t i = 0; i < kFrames; ++i)
    s.frames.push_back(static_cast<std::int16_t>(std::lround(9000.0 * std::sin(i * 0.05))));
  tools::ZsnSubcategory loops{"Loops", {}};
  for (int k = 0; k < kPads; ++k) {
    s.name = "loop " + std::to_string(k);
    loops.samples.push_back(s);
  }
  tools::ZsnLibrary lib;
  lib.categories.push_back({"Kit", {loops}});
  return lib;
}

// Kit pad 24 + k: on the first loop at a tempo of its own below the loop's,
// so that each is prepared into a longer entry of its own; or, as read, on
// loop k at the loop's own tempo.
PadSource padAt(int k, bool asRead = false) {
  PadSource s{};
  s.sampleRef = {0, 0, static_cast<std::uint8_t>(asRead ? k : 0)};
  s.tempo = asRead ? 120.0f : 60.0f + static_cast<float>(k);
  s.stretchMode = 1;
  return s;
}

ProgramData chunkOfPads(bool asRead = false) {
  ProgramData p{};
  for (int pad = 0; pad < kPadCount; ++pad)
    p.pads[pad].sampleRef = {kNoSample, kNoSample, kNoSample};
  for (int k = 0; k < kPads; ++k) p.pads[kFirstKitPad + k] = padAt(k, asRead);
  return p;
}

// Words an entry of pad k holds: its length plus three guard words.
std::int64_t wordsOf(int k, bool asRead = false) {
  return (asRead ? kFrames : std::llround(kFrames * 120.0 / (60.0 + k))) + 3;
}

// The instrument prepares the pads a state names; the cache on its own
// prepares one sample at a time.
class Preparation : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    engine = std::make_unique<Instrument>();
  }
  void TearDown() override {
    engine.reset();
    ContentTest::TearDown();
  }
  bool openLibrary(const tools::ZsnLibrary& lib) {
    return ContentTest::openLibrary(lib) && engine->useContentFolder(folderPath().c_str());
  }

  std::unique_ptr<Instrument> engine;
};

TEST_F(Preparation, PadsPreparedTogetherGetTheFramesOfOneAtATime) {
  ASSERT_TRUE(openLibrary(loopLibrary()));
  ProgramData chunk = chunkOfPads();
  engine->setState(&chunk, kProgramDataSize);

  ContentParts& single = *parts;
  for (int k = 0; k < kPads; ++k) {
    SCOPED_TRACE(k);
    const SampleEntry* alone = single.sampleCache().acquire(padAt(k));
    const SampleEntry* together = engine->cachedEntry(padAt(k));
    ASSERT_TRUE(alone && together && alone->data && together->data);
    ASSERT_EQ(together->length, alone->length);
    EXPECT_EQ(together->length + 3, wordsOf(k));
    EXPECT_EQ(std::memcmp(together->data - 1, alone->data - 1,
                          sizeof(std::int16_t) * static_cast<std::size_t>(alone->length + 3)),
              0);
    single.sampleCache().release(padAt(k));
  }
  EXPECT_TRUE(messages.shown.empty());
}

// The same for pads whose frames are prepared and for pads played as read.
class PreparationLimit : public Preparation, public ::testing::WithParamInterface<bool> {};

TEST_P(PreparationLimit, PadsBeyondTheLimitStaySilentAndTheUserIsToldOnce) {
  const bool asRead = GetParam();
  ASSERT_TRUE(openLibrary(loopLibrary()));
  // Room for the first three pads' frames and half of the fourth's.
  engine->setPreparedWordLimit(wordsOf(0, asRead) + wordsOf(1, asRead) +
                                             wordsOf(2, asRead) + wordsOf(3, asRead) / 2);
  ProgramData chunk = chunkOfPads(asRead);
  engine->setState(&chunk, kProgramDataSize);
  for (int k = 0; k < kPads; ++k) {
    SCOPED_TRACE(k);
    const SampleEntry* entry = engine->cachedEntry(padAt(k, asRead));
    ASSERT_NE(entry, nullptr) << "the pad keeps its entry";
    EXPECT_EQ(entry->data != nullptr, k < 3);
  }
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "error");
  EXPECT_NE(messages.shown[0].text.find("stay silent"), std::string::npos);

  // A silent pad plays nothing; a prepared one plays.
  for (const int k : {1, 4}) {
    sendMidiTo(*engine, {{0, 0x90, kFirstPadNote + kFirstKitPad + k, 100}});
    const auto out = renderBlock(*engine, 4096);
    float peak = 0.0f;
    for (int i = 0; i < 4096; ++i)
      peak = std::max(peak, std::fabs(out[0][static_cast<std::size_t>(i)]));
    EXPECT_EQ(peak > 0.0f, k == 1) << k;
    sendMidiTo(*engine, {{0, 0x80, kFirstPadNote + kFirstKitPad + k, 0}});
    for (int i = 0; i < 20; ++i) renderBlock(*engine, 4096);
  }

  // Loading the chunk again refuses the same pads without a second message.
  engine->setState(&chunk, kProgramDataSize);
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(engine->cachedEntry(padAt(0, asRead))->data, nullptr);
  EXPECT_EQ(engine->cachedEntry(padAt(5, asRead))->data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pads, PreparationLimit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AsRead" : "Prepared"; });

}  // namespace
}  // namespace korval::test
