// The host's two threads on one instance: automation from the audio thread
// and parameter writes and chunks from the user-interface thread. Run under
// ThreadSanitizer by the test command (the name contains "Stress").
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "plugin/engine_fixture.h"
#include "plugin/program_fixture.h"

namespace korval::test {
namespace {

// The host automates parameters from its audio thread while its
// user-interface thread writes parameters and loads chunks; the voices read
// every pad's parameters and the cache's entries at each tick.
TEST(EngineStress, ParametersAndChunksWhileTheAudioThreadRuns) {
  ProgramLibrary library;
  PlayerEngine engine(&testHostCallback);
  engine.resume();
  ASSERT_TRUE(engine.libraryOpen());
  ProgramData chunk{};
  std::memcpy(&chunk, &engine.program(), sizeof(chunk));
  for (int pad = kFirstKitPad; pad < kPadCount; ++pad)
    chunk.pads[pad] = sourceOf(0, 0, static_cast<std::uint8_t>(pad % 2), 120.0f);
  for (int pad = 0; pad < kPadCount; ++pad) {
    chunk.parameters[parameterIndex(pad, FilterActive)] = 1.0f;
    chunk.parameters[parameterIndex(pad, Volume)] = 0.8f;
  }
  ASSERT_EQ(engine.setChunk(&chunk, kProgramDataSize, false), kProgramDataSize);

  std::vector<float> buffers(8 * 64, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    int i = 0;
    while (!stop.load()) {
      const int note = 60 + (i % 24);
      sendMidiTo(engine, {{0, 0x90, note, 100}, {30, 0x80, note - 1, 0}});
      engine.setParameter(parameterIndex(kFirstKitPad + i % 24, Cutoff), (i % 10) * 0.1f);
      engine.processReplacing(nullptr, outputs, 64);
      blocks.fetch_add(1);
      ++i;
    }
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
  while (blocks.load() < 100) std::this_thread::yield();
  stop = true;
  audio.join();
  for (float v : buffers) ASSERT_TRUE(std::isfinite(v));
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
  ASSERT_TRUE(engine.libraryOpen());
  ProgramData programs[2];
  for (int k = 0; k < 2; ++k) {
    std::memcpy(&programs[k], &engine.program(), sizeof(ProgramData));
    for (int pad = kFirstKitPad; pad < kPadCount; ++pad)
      programs[k].pads[pad] = k == 0 ? sourceOf(0, 0, 0, 120.0f) : sourceOf(1, 0, 0, 100.0f);
  }
  ASSERT_EQ(engine.setChunk(&programs[0], kProgramDataSize, false), kProgramDataSize);

  std::vector<float> buffers(8 * 64, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int note = kFirstPadNote + kFirstKitPad + i % 24;
      sendMidiTo(engine, {{0, 0x90, note, 100},
                          {10, 0xB0, i % 2 ? 123 : 120, 0},
                          {20, 0x90, note + 1 - (i % 24 == 23 ? 24 : 0), 100}});
      engine.processReplacing(nullptr, outputs, 64);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 400 || blocks.load() < 400; ++i)
    engine.setChunk(&programs[i % 2], kProgramDataSize, false);
  stop = true;
  audio.join();
  for (float v : buffers) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace korval::test
