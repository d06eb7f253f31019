// Preparation done once: setChunk with the record the plug-in already holds
// (against one whose every pad changes, which reads and prepares them all),
// and the resident memory of eight instances of one program against one.
// The program: kit pads 24..47 with the demo library's loops, each
// prepared to 120 BPM, as a song would hold them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "content/prepared_store.h"
#include "host/platform/settings_store.h"
#include "instrument/instrument.h"
#include "tools/demo_library.h"
#include "tools/zsn_writer.h"

namespace {

using namespace korval;

// The demo library in a folder of its own, named by the settings that every
// instance made afterwards reads.
struct DemoFolder {
  DemoFolder() {
    char pattern[] = "/tmp/korval-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    folder = made ? made : "/tmp";
    std::filesystem::create_directories(folder + "/content");
    std::string error;
    tools::writeFileAtomically(folder + "/content/KORVAL-DEMO.zsn",
                               tools::encodeZsn(tools::buildDemoLibrary()), error);
    ::setenv("KORVAL_SETTINGS_DIR", (folder + "/settings").c_str(), 1);
    SettingsStore store(kSettingsKeyPath);
    store.writeString(kContentPathSetting, (folder + "/content/").c_str());
  }
  ~DemoFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

DemoFolder& demoFolder() {
  static DemoFolder folder;
  return folder;
}

std::unique_ptr<Instrument> resumedEngine() {
  demoFolder();
  auto engine = std::make_unique<Instrument>();
  engine->setSampleRate(44100.0f);
  engine->resume();
  return engine;
}

// Every loop of the library in turn on the kit pads, at `tempo`.
ProgramData demoProgram(const Instrument& engine, float tempo) {
  ProgramData p = engine.state();
  int pad = kFirstKitPad;
  const Instrument& library = engine;
  for (int c = 0; c < kCategorySlots && pad < kPadCount; ++c)
    for (int s = 0; s < kSubcategoriesPerCategory && pad < kPadCount; ++s)
      for (int i = 0; i < kSamplesPerSubcategory && pad < kPadCount; ++i)
        if (library.sample(c, s, i)) {
          PadSource& source = p.pads[pad++];
          source.sampleRef = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s),
                              static_cast<std::uint8_t>(i)};
          source.tempo = tempo;
          source.semitones = 0;
          source.fine = 0;
          source.stretchMode = 1;
          source.formants = 0;
        }
  return p;
}

// An audio thread rendering 64-frame blocks back to back with notes held,
// counting the blocks that come out silent (skipped under the
// guard).
class AudioSide {
 public:
  explicit AudioSide(Instrument& engine) : engine_(engine) {
    // A note on every kit pad: together they are never silent for a block.
    for (int i = 0; i < kPadCount - kFirstKitPad; ++i)
      engine_.noteOn(0, kFirstPadNote + kFirstKitPad + i, 100);
    thread_ = std::thread([this] {
      std::vector<float> buffers(8 * 64, 0.0f);
      float* outputs[8];
      for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
      while (!stop_.load()) {
        std::fill(buffers.begin(), buffers.end(), 0.0f);
        engine_.render(outputs, 64);
        bool silent = true;
        for (int c = 0; c < 8 && silent; ++c)
          silent = std::all_of(outputs[c], outputs[c] + 64, [](float x) { return x == 0.0f; });
        if (silent) silentBlocks.fetch_add(1);
      }
    });
  }
  ~AudioSide() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<long> silentBlocks{0};

 private:
  Instrument& engine_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void setProgram(Instrument& engine, const ProgramData& program) {
  ProgramData copy = program;
  engine.setState(&copy, sizeof(copy));
}

void BM_SetChunkWithTheRecordHeld(benchmark::State& state) {
  auto engine = resumedEngine();
  const ProgramData program = demoProgram(*engine, 120.0f);
  setProgram(*engine, program);
  AudioSide audio(*engine);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const long silentBefore = audio.silentBlocks.load();
  for (auto _ : state) setProgram(*engine, program);
  state.counters["silent_blocks"] = static_cast<double>(audio.silentBlocks.load() - silentBefore);
}
BENCHMARK(BM_SetChunkWithTheRecordHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every pad's record changes on each call (two tempos in turn), so every
// pad is released, read and prepared: what setChunk cost for any program
// before the held record was kept.
void BM_SetChunkWithEveryPadChanged(benchmark::State& state) {
  auto engine = resumedEngine();
  const ProgramData programs[2] = {demoProgram(*engine, 120.0f), demoProgram(*engine, 121.0f)};
  int next = 0;
  for (auto _ : state) {
    setProgram(*engine, programs[next]);
    next ^= 1;
  }
}
BENCHMARK(BM_SetChunkWithEveryPadChanged)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);

// Live memory: the allocator's free pages go back first, so that what one
// preparation freed does not hide what the next instances take.
double residentMiB() {
  ::malloc_trim(0);
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

void BM_ResidentMemoryEightInstancesVsOne(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<Instrument>> engines;
    using Clock = std::chrono::steady_clock;
    const double before = residentMiB();
    const auto start = Clock::now();
    engines.push_back(resumedEngine());
    setProgram(*engines[0], demoProgram(*engines[0], 120.0f));
    const auto first = Clock::now();
    const double one = residentMiB();
    const auto more = Clock::now();
    for (int n = 1; n < 8; ++n) {
      engines.push_back(resumedEngine());
      setProgram(*engines.back(), demoProgram(*engines.back(), 120.0f));
    }
    const auto end = Clock::now();
    const double eight = residentMiB();
    state.counters["ms_first"] = std::chrono::duration<double, std::milli>(first - start).count();
    state.counters["ms_for_7_more"] = std::chrono::duration<double, std::milli>(end - more).count();
    // What seven more copies of the frames would take: the prepared frames
    // one instance holds.
    double frames = 0.0;
    std::set<const SampleEntry*> held;
    for (int pad = 0; pad < kPadCount; ++pad)
      if (const SampleEntry* entry = engines[0]->padEntry(pad); entry && entry->data)
        held.insert(entry);
    for (const SampleEntry* entry : held) frames += 2.0 * entry->channels() * (entry->length + 3.0);
    state.counters["MiB_first"] = one - before;
    state.counters["MiB_for_7_more"] = eight - one;
    state.counters["MiB_frames_per_copy"] = frames / (1024.0 * 1024.0);
    state.counters["store_blocks"] = PreparedStore::shared().blockCount();
  }
}
BENCHMARK(BM_ResidentMemoryEightInstancesVsOne)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
