// The two ways the user-interface thread meets the audio thread: the
// process guard and the editor's notes. Run under ThreadSanitizer by the
// test command (names contain "Stress"), where any missing ordering shows
// as a reported race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "instrument/event_queue.h"
#include "program/process_guard.h"
#include "tests/support/engine_fixture.h"

namespace korval::test {
namespace {

TEST(GuardStress, NoBlockRunsWhileTheGuardIsHeld) {
  ProcessGuard guard;
  // Plain data, written only under the guard and read only by running
  // blocks: a race here is exactly what the guard must exclude.
  long shared[4] = {0, 0, 0, 0};
  std::atomic<bool> stop{false};
  std::atomic<long> blocksRun{0}, tornReads{0};

  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (!guard.tryRun()) continue;
      const long first = shared[0];
      for (long v : shared)
        if (v != first) tornReads.fetch_add(1);
      blocksRun.fetch_add(1, std::memory_order_relaxed);
      guard.endRun();
    }
  });
  // Both sides must really meet: the holds go on until the audio side has
  // run a good number of blocks between them (bounded, should it never get
  // the processor).
  for (int i = 0; (i < 20000 || blocksRun.load(std::memory_order_relaxed) < 1000) && i < 20000000;
       ++i) {
    guard.enter();
    if (i % 3 == 0) guard.enter();  // nested holds by the same thread
    for (long& v : shared) ++v;
    if (i % 3 == 0) guard.leave();
    guard.leave();
    if (i % 64 == 0) std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_EQ(tornReads.load(), 0);
  EXPECT_GT(blocksRun.load(), 0);
}

TEST(GuardStress, NestedHoldsSkipUntilTheLastLeave) {
  ProcessGuard guard;
  guard.enter();
  guard.enter();
  guard.leave();
  EXPECT_FALSE(guard.tryRun());
  guard.leave();
  EXPECT_TRUE(guard.tryRun());
  guard.endRun();
}

// The editor never waits for the audio side: when it posts faster than the
// blocks take the notes, the oldest make room. Whatever gets through comes
// whole (note and level of the same post) and in order, and so does the
// last note posted.
TEST(QueueStress, EditorNotesArriveCompleteAndInOrder) {
  EditorNoteInbox inbox;
  EventQueue queue;
  queue.reset();
  constexpr int kNotes = 200000;
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < kNotes; ++i) {
      // The level encodes the sequence number so the consumer can check both.
      inbox.post(i & 127, static_cast<float>(i));
      if (i % 64 == 0) std::this_thread::yield();
    }
    done = true;
  });
  int last = -1, taken = 0;
  bool whole = true, ordered = true;
  const auto drainOnce = [&] {
    inbox.drain([&](std::int32_t note, float level) {
      queue.push(QueuedEvent{0, kEventNoteOn, 0, note, -1, 0, level});
    });
    while (const QueuedEvent* e = queue.peek()) {
      const int sequence = static_cast<int>(e->value);
      if (e->note != (sequence & 127)) whole = false;
      if (sequence <= last) ordered = false;
      last = sequence;
      ++taken;
      queue.pop();
    }
  };
  while (!done) drainOnce();
  ui.join();
  drainOnce();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(last, kNotes - 1);
  EXPECT_GT(taken, 1000);
}

TEST_F(EngineTest, StressEditorNotesWhileTheAudioThreadRuns) {
  std::vector<float> buffers(8 * 64, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) {
      sendMidi({{0, 0x90, 40, 100}, {10, 0x80, 40, 0}});
      engine->processReplacing(nullptr, outputs, 64);
    }
  });
  for (int i = 0; i < 50000; ++i) {
    engine->instrument().queueNote(60 + (i % 24), (i % 2) ? 0.0f : 0.8f);
    if (i % 1000 == 0) {
      engine->instrument().stopAllVoices();
    }
  }
  stop = true;
  audio.join();
  SUCCEED();
}

}  // namespace
}  // namespace korval::test
