// The editor's face and the channel it polls, on the instance the plug-in
// builds: commands and queries through EditorFace only, audio through the
// effect's processReplacing, and the two threads meeting as they do in a
// host (the stress test runs under ThreadSanitizer).
#include "editor/editor_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/file_selector.h"
#include "host/platform/settings_store.h"
#include "plugin/engine.h"
#include "tests/support/content_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

// Answers like a current host and remembers the last automation it was
// told of; safe to call from both threads.
struct Automation {
  std::atomic<int> count{0};
  std::atomic<int> index{-1};
  std::atomic<float> value{0.0f};
};
Automation& automation() {
  static Automation a;
  return a;
}
vst2::intptr automationHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32 index, vst2::intptr,
                            void*, float opt) {
  if (opcode == vst2::audioMasterAutomate) {
    automation().index = index;
    automation().value = opt;
    automation().count.fetch_add(1);
  }
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Host blocks of eight channels, rendered through the effect's own entry.
class Blocks {
 public:
  explicit Blocks(int frames) : frames_(frames), buffers_(static_cast<std::size_t>(8 * frames)) {
    for (int c = 0; c < 8; ++c) outputs_[c] = &buffers_[static_cast<std::size_t>(c * frames)];
  }
  void run(PlayerEngine& engine) {
    vst2::AEffect* effect = engine.getAeffect();
    effect->processReplacing(effect, nullptr, outputs_, frames_);
  }
  bool silent(int channel) const {
    const float* b = outputs_[channel];
    return std::all_of(b, b + frames_, [](float x) { return x == 0.0f; });
  }

 private:
  int frames_;
  std::vector<float> buffers_;
  float* outputs_[8];
};

// The plug-in's instance over the fixture library (Drums/Kit: Loop 1 mono
// at 120 BPM, Loop 2 stereo; Bass/Sub: Low at 100), resumed as a host
// resumes it.
class EditorFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = std::make_unique<PlayerPlugin>(&automationHost);
    plugin->resume();
    ASSERT_TRUE(face().libraryOpen());
  }
  EditorFace& face() { return plugin->instrument(); }

  ProgramLibrary library;
  std::unique_ptr<PlayerPlugin> plugin;
};

TEST_F(EditorFaceTest, ProcessPadsPreparesOnlyTheMaskedPadsAgain) {
  face().assignPadFromLibrary(60, 0, 0, 0);
  face().assignPadFromLibrary(61, 0, 0, 0);
  ASSERT_NE(face().padEntry(24), nullptr);
  ASSERT_EQ(face().padEntry(24)->length, 4410);

  bool mask[kPadCount] = {};
  mask[24] = true;
  mask[30] = true;  // an empty pad takes the settings and loads nothing
  face().processPads(mask, PadPreparation{110.0f, 0, 0, false, 1});

  EXPECT_FLOAT_EQ(face().padSource(24).tempo, 110.0f);
  ASSERT_NE(face().padEntry(24), nullptr);
  EXPECT_EQ(face().padEntry(24)->length, 4811) << "4410 frames from 120 to 110 BPM";
  EXPECT_NE(face().padEntry(24)->data, nullptr);
  EXPECT_FLOAT_EQ(face().padSource(25).tempo, 120.0f);
  EXPECT_EQ(face().padEntry(25)->length, 4410) << "a pad outside the mask is left alone";
  EXPECT_FLOAT_EQ(face().padSource(30).tempo, 110.0f);
  EXPECT_EQ(face().padEntry(30), nullptr);
  EXPECT_EQ(face().padSource(30).sampleRef.category, kNoSample);
}

TEST_F(EditorFaceTest, QueriesAnswerTheLibraryAndRefuseNumbersOutsideIt) {
  ASSERT_NE(face().category(0), nullptr);
  EXPECT_STREQ(face().category(0)->name, "Drums");
  EXPECT_STREQ(face().subcategory(1, 0)->name, "Sub");
  EXPECT_STREQ(face().sample(0, 0, 1)->name, "Loop 2");
  EXPECT_EQ(face().browsedCategory(), 1) << "Bass before Drums";
  EXPECT_EQ(face().category(-1), nullptr);
  EXPECT_EQ(face().category(kCategorySlots), nullptr);
  EXPECT_EQ(face().subcategory(0, 64), nullptr);
  EXPECT_EQ(face().sample(0, 0, 24), nullptr);
  EXPECT_EQ(face().padEntry(-1), nullptr);
  EXPECT_EQ(face().padEntry(kPadCount), nullptr);
  EXPECT_EQ(face().padSource(kPadCount).sampleRef.category, kNoSample);
  EXPECT_EQ(face().parameter(kParameterCount), 0.0f);
}

TEST_F(EditorFaceTest, AHostWriteOnlyStoresAndRaisesTheFlagAndAnEditorWriteIsAutomation) {
  const int index = parameterIndex(26, Cutoff);
  face().channel().takeParameterWrite();
  plugin->setParameter(index, 0.25f);
  EXPECT_EQ(face().parameter(index), 0.25f);
  EXPECT_TRUE(face().channel().takeParameterWrite());
  EXPECT_FALSE(face().channel().takeParameterWrite()) << "taking the flag clears it";

  const int before = automation().count.load();
  face().writeParameter(index, 0.75f);
  EXPECT_EQ(face().parameter(index), 0.75f);
  EXPECT_EQ(automation().count.load(), before + 1);
  EXPECT_EQ(automation().index.load(), index);
  EXPECT_EQ(automation().value.load(), 0.75f);

  for (int refused : {-1, kParameterCount}) {
    face().writeParameter(refused, 0.5f);
    EXPECT_EQ(automation().count.load(), before + 1) << refused;
  }
}

TEST_F(EditorFaceTest, TheChannelShowsHeldPadsThePlayPositionAndTheLastNote) {
  face().assignPadFromLibrary(60, 0, 0, 0);
  face().channel().setOpen(true);
  face().channel().setCurrentPad(24);
  Blocks blocks(512);
  blocks.run(*plugin);
  EXPECT_EQ(face().channel().heldPads(), 0u);
  EXPECT_EQ(face().channel().playPosition(), -1.0f);

  face().queueNote(60, 0.8f);
  blocks.run(*plugin);
  EXPECT_EQ(face().channel().heldPads(), std::uint64_t{1} << 24);
  EXPECT_TRUE(face().channel().anyHeld());
  EXPECT_EQ(face().channel().lastNote(), 60);
  // The note starts at the block's first tick boundary (within its first
  // 45 frames) at frame 0 of a loop of 4410, and plays to the block's end.
  EXPECT_GT(face().channel().playPosition(), (512.0f - 46.0f) / 4410.0f);
  EXPECT_LE(face().channel().playPosition(), 512.0f / 4410.0f);

  face().channel().setCurrentPad(25);
  blocks.run(*plugin);
  EXPECT_EQ(face().channel().playPosition(), -1.0f) << "no voice plays the current pad";

  face().channel().setCurrentPad(24);
  face().queueNote(60, 0.0f);
  blocks.run(*plugin);
  EXPECT_EQ(face().channel().heldPads(), 0u) << "released, though the release still sounds";
  EXPECT_FALSE(face().channel().anyHeld());
  EXPECT_EQ(face().channel().playPosition(), -1.0f);
}

// While the guard holds no block takes the editor's notes (the content
// dialog holds it, for one); past 256 of them the oldest make room, so the
// latest state of every key comes through when blocks run again.
TEST_F(EditorFaceTest, NotesPlayedWhileTheGuardHoldsKeepTheLatest) {
  // An instance that has to ask for the library: its dialog plays the
  // notes while the search holds the guard, then names the library.
  class NotesWhileAsked final : public SystemFileDialog {
   public:
    explicit NotesWhileAsked(std::function<void()> play) : play_(std::move(play)) {}
    int run(FileRequest& request) override {
      play_();
      std::snprintf(request.returnPath, static_cast<std::size_t>(request.returnCapacity), "%s",
                    path.c_str());
      return 1;
    }
    std::string path;

   private:
    std::function<void()> play_;
  };
  ScriptedMessages messages;
  SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, "/nowhere/at/all/");
  auto asking = std::make_unique<PlayerPlugin>(&automationHost);
  EditorFace& face = asking->instrument();
  face.channel().setOpen(true);
  Blocks blocks(512);
  NotesWhileAsked dialog([&] {
    for (int i = 0; i < 200; ++i) {
      face.queueNote(61, 0.8f);
      face.queueNote(61, 0.0f);
    }
    face.queueNote(60, 0.8f);
    blocks.run(*asking);
    EXPECT_TRUE(blocks.silent(0)) << "no block runs under the guard";
  });
  dialog.path = library.contentFolder() + "/KORVAL-DEMO.zsn";
  SystemFileDialog* previous = setSystemFileDialog(&dialog);
  asking->resume();
  setSystemFileDialog(previous);
  ASSERT_TRUE(face.libraryOpen());
  face.assignPadFromLibrary(60, 0, 0, 0);
  face.assignPadFromLibrary(61, 0, 0, 1);
  blocks.run(*asking);
  EXPECT_EQ(face.channel().heldPads(), std::uint64_t{1} << 24) << "the last note played";
  EXPECT_EQ(face.channel().lastNote(), 60);
}

// A kit pad loops while the preview pads are filled: by loading a
// subcategory of 24 long, masked stereo loops (read and unmasked), or by the
// process command taking 24 short loops to another tempo (time-stretched).
// The audio side asks for a 512-frame block every half millisecond (over
// twenty times real time, so that every hold of the guard shows) and
// measures the longest silence a host would hear meanwhile: from the first
// skipped block to the next one that sounds. One block of 512 frames at
// 44.1 kHz is the most a swap may cost, and no silence may come near the
// length of the whole filling.
struct FillCase {
  const char* name;
  int before;       // subcategory of Browse loaded before the kit pad starts
  int subcategory;  // and the one loaded while it plays (the load case)
  bool process;
};

class LoadWhilePlaying : public ::testing::TestWithParam<FillCase> {};

TEST_P(LoadWhilePlaying, ASoundingKitPadSkipsAtMostOneBlockPerSwap) {
  const FillCase& c = GetParam();
  constexpr std::int32_t kLongFrames = 132300;
  constexpr std::int32_t kShortFrames = 11025;
  tools::ZsnLibrary lib;
  lib.categories.push_back({"Kit", {{"Hold", {levelSample("Level", 120.0f, 44100, 9000)}}}});
  std::vector<tools::ZsnSample> longLoops, shortLoops;
  for (int i = 0; i < kSamplesPerSubcategory; ++i) {
    const auto level = static_cast<std::int16_t>(100 + i);
    tools::ZsnSample s = levelSample("Long " + std::to_string(i), 120.0f, kLongFrames, level, true);
    s.masked = true;
    longLoops.push_back(s);
    shortLoops.push_back(levelSample("Short " + std::to_string(i), 120.0f, kShortFrames, level));
  }
  lib.categories.push_back({"Browse", {{"Long", longLoops}, {"Short", shortLoops}}});
  ProgramLibrary library(lib);

  auto plugin = std::make_unique<PlayerPlugin>(&automationHost);
  plugin->resume();
  EditorFace& face = plugin->instrument();
  ASSERT_TRUE(face.libraryOpen());
  ASSERT_EQ(face.browsedCategory(), 1);
  face.loadSubcategory(1, c.before);
  face.assignPadFromLibrary(60, 0, 0, 0);

  using Clock = std::chrono::steady_clock;
  using Micros = std::chrono::microseconds;
  constexpr auto kOneBlock = Micros(512 * 1000000 / 44100);
  std::atomic<bool> sounding{false}, loading{false}, finished{false}, stop{false};
  std::atomic<int> loadBlocks{0}, loadHeard{0}, heardAfter{0};
  std::atomic<long long> longestSilence{0};
  std::thread audio([&] {
    Blocks blocks(512);
    sendMidiTo(*plugin, {{0, 0x90, 60, 100}});
    auto next = Clock::now();
    bool inSilence = false;
    Clock::time_point silenceStart;
    while (!stop.load()) {
      std::this_thread::sleep_until(next);
      next += Micros(500);
      const bool during = loading.load();
      const Clock::time_point now = Clock::now();
      blocks.run(*plugin);
      const bool heard = !blocks.silent(0);
      if (heard) sounding = true;
      if (heard && inSilence) {
        const long long gap = std::chrono::duration_cast<Micros>(now - silenceStart).count();
        if (gap > longestSilence.load()) longestSilence = gap;
        inSilence = false;
      }
      if (during) {
        loadBlocks.fetch_add(1);
        if (heard) loadHeard.fetch_add(1);
        if (!heard && !inSilence) {
          inSilence = true;
          silenceStart = now;
        }
      } else if (finished.load() && heard) {
        heardAfter.fetch_add(1);
      }
    }
  });
  while (!sounding.load()) std::this_thread::yield();
  const Clock::time_point loadStart = Clock::now();
  loading = true;
  if (c.process) {
    bool mask[kPadCount] = {};
    std::fill(mask, mask + kPreviewPadCount, true);
    face.processPads(mask, PadPreparation{100.0f, 0, 0, false, 1});
  } else {
    face.loadSubcategory(1, c.subcategory);
  }
  loading = false;
  // Counted from here, so that a filling over before the audio side saw
  // it still ends the wait.
  finished = true;
  const auto loadTime = std::chrono::duration_cast<Micros>(Clock::now() - loadStart);
  while (heardAfter.load() < 10) std::this_thread::yield();
  stop = true;
  audio.join();

  const std::int32_t length = c.process ? kShortFrames * 120 / 100 : kLongFrames;
  for (int pad = 0; pad < kPreviewPadCount; ++pad) {
    const SampleEntry* entry = face.padEntry(pad);
    ASSERT_NE(entry, nullptr) << pad;
    ASSERT_NE(entry->data, nullptr) << pad;
    EXPECT_EQ(entry->length, length) << pad;
    if (!c.process) {
      EXPECT_EQ(entry->data[length / 2], 100 + pad) << "unmasked frames of loop " << pad;
    }
  }
  // Silence throughout would be as long as the filling itself.
  EXPECT_LE(longestSilence.load(), std::min<long long>(kOneBlock.count(), loadTime.count() / 2))
      << "microseconds of silence, in a filling of " << loadTime.count();
  EXPECT_GT(loadHeard.load(), loadBlocks.load() / 2) << "the kit pad goes on sounding";
}

INSTANTIATE_TEST_SUITE_P(Fillings, LoadWhilePlaying,
                         ::testing::Values(FillCase{"LoadSubcategory", 1, 0, false},
                                           FillCase{"ProcessPads", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Host automation and MIDI (program changes among it) on the audio thread
// while the user-interface thread runs every command of the face.
TEST(EditorFaceStress, AutomationOnTheAudioThreadWhileTheEditorCommands) {
  ProgramLibrary library;
  auto plugin = std::make_unique<PlayerPlugin>(&automationHost);
  plugin->resume();
  EditorFace& face = plugin->instrument();
  ASSERT_TRUE(face.libraryOpen());
  const std::string path = library.folder / "stress.fxp";

  std::atomic<bool> stop{false};
  std::atomic<int> blocksRun{0};
  std::thread audio([&] {
    Blocks blocks(64);
    vst2::AEffect* effect = plugin->getAeffect();
    for (int k = 0; !stop.load(); ++k) {
      effect->setParameter(effect, (k * 37) % kParameterCount, static_cast<float>(k % 11) / 10.0f);
      sendMidiTo(*plugin, {{0, 0x90, 60 + k % 3, 100},
                           {5, 0xB0, 16 + k % 48, k % 128},
                           {9, 0x80, 60 + k % 3, 0},
                           {20, 0xC0, 0, 0}});
      blocks.run(*plugin);
      blocksRun.fetch_add(1);
    }
  });

  face.channel().setOpen(true);
  for (int i = 0; i < 6 || blocksRun.load() < 200; ++i) {
    face.channel().setCurrentPad(24 + i % 2);
    face.assignPadFromLibrary(60, 0, 0, i % 2);
    face.assignPadFromPreview(61, 0);
    face.copyPad(24, 26);
    face.queueNote(60, 0.8f);
    face.writeParameter(parameterIndex(24, Volume), 0.5f);
    face.beginParameterEdit(parameterIndex(24, Cutoff));
    face.writeParameter(parameterIndex(24, Cutoff), static_cast<float>(i % 5) / 4.0f);
    face.endParameterEdit(parameterIndex(24, Cutoff));
    bool mask[kPadCount] = {};
    mask[24] = true;
    face.processPads(mask, PadPreparation{i % 2 ? 110.0f : 120.0f, 0, 0, false, 1});
    face.loadSubcategory(i % 2, 0);
    ASSERT_TRUE(face.saveProgramFile(path.c_str()));
    ASSERT_TRUE(face.loadProgramFile(path.c_str()));
    face.queueNote(60, 0.0f);
    (void)face.padSource(24);
    (void)face.parameter(parameterIndex(24, Start));
    (void)face.padEntry(24);
    (void)face.channel().heldPads();
    (void)face.channel().playPosition();
    (void)face.channel().lastNote();
    (void)face.channel().regionEditCount();
    (void)face.channel().programLoadCount();
    (void)face.channel().takeParameterWrite();
    face.clearKitPads();
    if (i > 10000) break;
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocksRun.load(), 0);
  EXPECT_GT(face.channel().programLoadCount(), 0);
}

}  // namespace
}  // namespace korval::test
