// Frames prepared once: a pad whose record stays keeps its entry, frames and
// voices through setChunk and the pad commands, and instances that hold the
// same record share one copy of its frames through the process-wide store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "content/prepared_store.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

// Answers like a current host and records nothing, so that instances on
// threads of their own may call it at once.
vst2::intptr quietHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*,
                       float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Counts the wait cursors the engine raises: one for every spell of
// reading and preparing samples (pads prepared together share one).
class CountingEngine : public PlayerEngine {
 public:
  CountingEngine() : PlayerEngine(&quietHost) {}
  void setEditorCursor(int kind) override {
    if (kind == 1) preparations.fetch_add(1);
  }
  std::atomic<int> preparations{0};
};

constexpr int kKitPads = 6;
constexpr std::int16_t kLevel = 8000;

// Six long loops of constant levels, so that a voice sounds in every frame.
tools::ZsnLibrary loopLibrary(std::int16_t level = kLevel) {
  std::vector<tools::ZsnSample> loops;
  for (int i = 0; i < kKitPads; ++i)
    loops.push_back(levelSample("Loop " + std::to_string(i), 120.0f, 88200,
                                static_cast<std::int16_t>(level + i), i % 2 == 1));
  tools::ZsnLibrary lib;
  lib.categories.push_back({"Loops", {{"Long", loops}}});
  return lib;
}

// Kit pads 24.. at 100 BPM: each is time-stretched when loaded.
ProgramData stretchedProgram(const PlayerEngine& engine) {
  ProgramData p = engine.instrument().state();
  for (int i = 0; i < kKitPads; ++i)
    p.pads[kFirstKitPad + i] = sourceOf(0, 0, static_cast<std::uint8_t>(i), 100.0f);
  return p;
}

std::unique_ptr<CountingEngine> resumedEngine() {
  auto engine = std::make_unique<CountingEngine>();
  engine->resume();
  return engine;
}

const SampleEntry* entryOf(PlayerEngine& engine, int pad) {
  return engine.instrument().padEntry(pad);
}

int soundingVoices(PlayerEngine& engine) {
  int n = 0;
  for (int i = 0; i < kVoiceCount; ++i) n += engine.instrument().voice(i).state != VoiceState::Idle;
  return n;
}

TEST(SharedPreparation, TheHeldProgramSetAgainPreparesNothingAndSkipsNoBlock) {
  ProgramLibrary library(loopLibrary());
  auto engine = resumedEngine();
  ASSERT_TRUE(engine->instrument().libraryOpen());
  ProgramData p = stretchedProgram(*engine);
  engine->preparations = 0;
  engine->setChunk(&p, sizeof(p), false);
  ASSERT_GT(engine->preparations.load(), 0);
  const std::int16_t* frames[kKitPads];
  for (int i = 0; i < kKitPads; ++i) {
    ASSERT_NE(entryOf(*engine, kFirstKitPad + i), nullptr);
    frames[i] = entryOf(*engine, kFirstKitPad + i)->data;
    ASSERT_NE(frames[i], nullptr);
  }

  // The audio side renders blocks back to back while the host sets the very
  // program again; a block skipped under the guard comes out silent.
  sendMidiTo(*engine, {{0, 0x90, 60, 100}});
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0}, silent{0};
  std::thread audio([&] {
    std::vector<float> buffers(8 * 64, 0.0f);
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
    while (!stop.load()) {
      engine->processReplacing(nullptr, outputs, 64);
      if (std::all_of(outputs[0], outputs[0] + 64, [](float x) { return x == 0.0f; }))
        silent.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 20) std::this_thread::yield();
  const int silentBefore = silent.load();
  engine->preparations = 0;
  const ProgramData again = p;
  engine->setChunk(const_cast<ProgramData*>(&again), sizeof(again), false);
  const int blocksAtEnd = blocks.load();
  while (blocks.load() < blocksAtEnd + 20) std::this_thread::yield();
  stop = true;
  audio.join();

  EXPECT_EQ(engine->preparations.load(), 0);
  EXPECT_EQ(silent.load(), silentBefore) << "no block skipped, none silenced";
  EXPECT_EQ(soundingVoices(*engine), 1);
  for (int i = 0; i < kKitPads; ++i) EXPECT_EQ(entryOf(*engine, kFirstKitPad + i)->data, frames[i]);
}

TEST(SharedPreparation, EightInstancesHoldTheFramesOfSharedPadsOnce) {
  ProgramLibrary library(loopLibrary());
  PreparedStore& store = PreparedStore::shared();
  const int blocksBefore = store.blockCount();
  std::vector<std::unique_ptr<CountingEngine>> engines;
  for (int n = 0; n < 8; ++n) {
    engines.push_back(resumedEngine());
    ProgramData p = stretchedProgram(*engines.back());
    engines.back()->setChunk(&p, sizeof(p), false);
  }
  // The preview pads (the subcategory, unprepared) and the stretched kit pads.
  EXPECT_EQ(store.blockCount(), blocksBefore + 2 * kKitPads);
  EXPECT_GT(engines[0]->preparations.load(), 0);
  for (int n = 1; n < 8; ++n) EXPECT_EQ(engines[n]->preparations.load(), 0) << "instance " << n;
  for (int i = 0; i < kKitPads; ++i) {
    const std::int16_t* frames = entryOf(*engines[0], kFirstKitPad + i)->data;
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(store.references(frames), 8);
    for (int n = 1; n < 8; ++n) EXPECT_EQ(entryOf(*engines[n], kFirstKitPad + i)->data, frames);
  }

  // The frames live on with their last user and go with it.
  engines.erase(engines.begin(), engines.begin() + 7);
  const SampleEntry* kept = entryOf(*engines[0], kFirstKitPad);
  EXPECT_EQ(store.references(kept->data), 1);
  // Stretched frames keep their level within a little.
  EXPECT_NEAR(kept->data[kept->length / 2], kLevel, 200);
  engines.clear();
  EXPECT_EQ(store.blockCount(), blocksBefore);
}

TEST(SharedPreparation, AReplacedContentFileIsReadAgain) {
  ProgramLibrary library(loopLibrary());
  auto first = resumedEngine();
  ProgramData p = stretchedProgram(*first);
  first->setChunk(&p, sizeof(p), false);

  // The same size and layout with other levels, written a second later.
  const std::string file = library.folder / "content/KORVAL-DEMO.zsn";
  const auto written = std::filesystem::last_write_time(file);
  std::string error;
  ASSERT_TRUE(tools::writeFileAtomically(file, tools::encodeZsn(loopLibrary(-5000)), error));
  std::filesystem::last_write_time(file, written + std::chrono::seconds(1));

  auto second = resumedEngine();
  second->setChunk(&p, sizeof(p), false);
  EXPECT_GT(second->preparations.load(), 0);
  const SampleEntry* entry = entryOf(*second, kFirstKitPad);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->data, entryOf(*first, kFirstKitPad)->data);
  EXPECT_NEAR(entry->data[entry->length / 2], -5000, 200);
}

// The pad commands keep the frames of a pad whose record they leave as it
// is (and its voice plays on); a record they change is prepared anew.
TEST(SharedPreparation, PadCommandsKeepTheFramesOfAnUnchangedRecord) {
  ProgramLibrary library(loopLibrary());
  auto engine = resumedEngine();
  engine->instrument().assignPadFromLibrary(60, 0, 0, 2);
  const std::int16_t* frames = entryOf(*engine, 24)->data;
  sendMidiTo(*engine, {{0, 0x90, 60, 100}});
  std::vector<float> buffers(8 * 64, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
  engine->processReplacing(nullptr, outputs, 64);
  ASSERT_EQ(soundingVoices(*engine), 1);
  engine->preparations = 0;

  bool mask[kPadCount] = {};
  mask[24] = true;
  engine->instrument().processPads(mask, PadPreparation{120.0f, 0, 0, false, 1});
  engine->instrument().loadSubcategory(0, 0);
  EXPECT_EQ(engine->preparations.load(), 0);
  EXPECT_EQ(entryOf(*engine, 24)->data, frames);
  EXPECT_EQ(soundingVoices(*engine), 1);

  engine->instrument().processPads(mask, PadPreparation{100.0f, 0, 0, false, 1});
  EXPECT_EQ(engine->preparations.load(), 1);
  EXPECT_EQ(entryOf(*engine, 24)->length, 88200 * 120 / 100);
}

// Hosts run instances on threads of their own: four of them load, share and
// let go of the same records at once (the thread sanitizer's run checks
// the store's lock).
TEST(SharedPreparationStress, InstancesOnTheirOwnThreadsShareAndFreeOneCopy) {
  ProgramLibrary library;
  PreparedStore& store = PreparedStore::shared();
  const int blocksBefore = store.blockCount();
  std::atomic<int> wrongFrames{0};
  std::vector<std::thread> hosts;
  for (int host = 0; host < 4; ++host) {
    hosts.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        auto engine = resumedEngine();
        ProgramData p = engine->instrument().state();
        p.pads[24] = sourceOf(0, 0, 0, 120.0f);
        p.pads[25] = sourceOf(0, 0, 1, 120.0f);
        p.pads[26] = sourceOf(1, 0, 0, round % 2 == 0 ? 100.0f : 50.0f);
        engine->setChunk(&p, sizeof(p), false);
        const SampleEntry* loop = entryOf(*engine, 24);
        if (!loop || !loop->data || loop->data[100] != 12000) wrongFrames.fetch_add(1);
        const SampleEntry* low = entryOf(*engine, 26);
        if (!low || !low->data || low->length != (round % 2 == 0 ? 3000 : 6000))
          wrongFrames.fetch_add(1);
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  EXPECT_EQ(wrongFrames.load(), 0);
  EXPECT_EQ(store.blockCount(), blocksBefore) << "every block freed with its last user";
}

}  // namespace
}  // namespace korval::test
