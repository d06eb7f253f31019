// The host's two threads on one instance: automation from the audio thread
// and parameter writes and chunks from the user-interface thread. Run under
// ThreadSanitizer by the test command (the name contains "Stress").
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

// The host's audio thread: blocks of 64 frames one after the other, each
// after beforeBlock(block number) has handed over its events, until
// stopped; the outputs stay for a look afterwards.
class AudioThread {
 public:
  template <typename BeforeBlock>
  AudioThread(PlayerEngine& engine, BeforeBlock beforeBlock) {
    for (int c = 0; c < 8; ++c) outputs_[c] = &buffers_[static_cast<std::size_t>(c) * 64];
    thread_ = std::thread([this, &engine, beforeBlock] {
      for (int i = 0; !stop_.load(); ++i) {
        beforeBlock(i);
        engine.processReplacing(nullptr, outputs_, 64);
        blocks_.fetch_add(1);
      }
    });
  }
  ~AudioThread() { stop(); }
  int blocks() const { return blocks_.load(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool outputsFinite() const {
    for (float v : buffers_)
      if (!std::isfinite(v)) return false;
    return true;
  }

 private:
  std::vector<float> buffers_ = std::vector<float>(8 * 64, 0.0f);
  float* outputs_[8];
  std::atomic<bool> stop_{false};
  std::atomic<int> blocks_{0};
  std::thread thread_;
};

// The host automates parameters from its audio thread while its
// user-interface thread writes parameters and loads chunks; the voices read
// every pad's parameters and the cache's entries at each tick.
TEST(EngineStress, ParametersAndChunksWhileTheAudioThreadRuns) {
  ProgramLibrary library;
  PlayerEngine engine(&testHostCallback);
  engine.resume();
  ASSERT_TRUE(engine.instrument().libraryOpen());
  ProgramData chunk{};
  std::memcpy(&chunk, &engine.instrument().state(), sizeof(chunk));
  for (int pad = kFirstKitPad; pad < kPadCount; ++pad)
    chunk.pads[pad] = sourceOf(0, 0, static_cast<std::uint8_t>(pad % 2), 120.0f);
  for (int pad = 0; pad < kPadCount; ++pad) {
    chunk.parameters[parameterIndex(pad, FilterActive)] = 1.0f;
    chunk.parameters[parameterIndex(pad, Volume)] = 0.8f;
  }
  ASSERT_EQ(engine.setChunk(&chunk, kProgramDataSize, false), kProgramDataSize);

  AudioThread audio(engine, [&engine](int i) {
    const int note = 60 + (i % 24);
    sendMidiTo(engine, {{0, 0x90, note, 100}, {30, 0x80, note - 1, 0}});
    engine.setParameter(parameterIndex(kFirstKitPad + i % 24, Cutoff), (i % 10) * 0.1f);
  });
  for (int i = 0; i < 20000; ++i) {
    engine.setParameter(i % kParameterCount, (i % 7) * 0.15f);
    (void)engine.getParameter((i * 13) % kParameterCount);
    if (i % 2000 == 0) {
      chunk.parameters[parameterIndex(kFirstKitPad, Resonance)] = (i % 3) * 0.4f;
      // A chunk naming other samples on some pads releases and acquires
      // entries; those at another tempo are prepared side by side.
      const int k = i / 2000;
      chunk.pads[kFirstKitPad + k % 24] =
          sourceOf(0, 0, k % 2 ? 0 : 1, k % 3 == 0 ? 100.0f : 120.0f);
      engine.setChunk(&chunk, kProgramDataSize, false);
    }
  }
  while (audio.blocks() < 100) std::this_thread::yield();
  audio.stop();
  EXPECT_TRUE(audio.outputsFinite());
}

// All notes off arriving with the notes on the audio thread, while the
// user-interface thread loads two programs in turn: their kit pads name
// different samples, so every load lets go of the other's entries and stops
// their voices, and the controller stops every voice. Both happen only
// where the other side cannot be: in a block, and under the guard.
TEST(EngineStress, AllNotesOffWhileChunksTakeTheSoundingSamplesAway) {
  ProgramLibrary library;
  PlayerEngine engine(&testHostCallback);
  engine.resume();
  ASSERT_TRUE(engine.instrument().libraryOpen());
  ProgramData programs[2];
  for (int k = 0; k < 2; ++k) {
    std::memcpy(&programs[k], &engine.instrument().state(), sizeof(ProgramData));
    for (int pad = kFirstKitPad; pad < kPadCount; ++pad)
      programs[k].pads[pad] = k == 0 ? sourceOf(0, 0, 0, 120.0f) : sourceOf(1, 0, 0, 100.0f);
  }
  ASSERT_EQ(engine.setChunk(&programs[0], kProgramDataSize, false), kProgramDataSize);

  AudioThread audio(engine, [&engine](int i) {
    const int note = kFirstPadNote + kFirstKitPad + i % 24;
    sendMidiTo(engine, {{0, 0x90, note, 100},
                        {10, 0xB0, i % 2 ? 123 : 120, 0},
                        {20, 0x90, note + 1 - (i % 24 == 23 ? 24 : 0), 100}});
  });
  for (int i = 0; i < 400 || audio.blocks() < 400; ++i)
    engine.setChunk(&programs[i % 2], kProgramDataSize, false);
  audio.stop();
  EXPECT_TRUE(audio.outputsFinite());
}

}  // namespace
}  // namespace korval::test
