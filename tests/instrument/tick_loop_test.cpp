// The tick loop: the instrument's events applied at the control ticks'
// boundaries, on a library of two loops (a constant level) on preview pads
// 0 and 1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/instrument_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

constexpr int kPad0Note = kFirstPadNote;

// 1000 frames at a constant level: every rendered frame of a voice is
// non-zero from its first.
tools::ZsnLibrary levelLibrary() {
  tools::ZsnLibrary lib;
  lib.categories.push_back({"Kit",
                            {{"Loops",
                              {levelSample("Level", 120.0f, 1000, 16384),
                               levelSample("Level 2", 120.0f, 1000, 16384)}}}});
  return lib;
}

class TickLoop : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    engine->resume();
    ASSERT_NE(engine->padEntry(0), nullptr);
    ASSERT_NE(engine->padEntry(1), nullptr);
  }
  void fresh() {
    engine.reset();
    SetUp();
  }
  void setPad(int pad, SlotParameter p, float value) {
    engine->setParameter(parameterIndex(pad, p), value);
  }

  ProgramLibrary library{levelLibrary()};
};

// The typed events are the MIDI messages they name: two instruments, one
// given each, render the same frames (a bend and a program change
// included, which change no sound, and a note-on of velocity 0, which is a
// note-off).
TEST_F(TickLoop, TypedEventsAreTheMidiMessagesTheyName) {
  Instrument typed;
  typed.resume();
  setPad(0, Attack, 0.1f);
  setPad(1, Release, 0.2f);
  typed.setState(&engine->state(), kProgramDataSize);
  for (int block = 0; block < 12; ++block) {
    switch (block) {
      case 0:
        typed.noteOn(10, kPad0Note, 100);
        typed.noteOn(300, kPad0Note + 1, 64);
        sendMidi({{10, 0x90, kPad0Note, 100}, {300, 0x90, kPad0Note + 1, 64}});
        break;
      case 2:
        typed.controller(5, 7, 70);
        typed.pitchBend(6, 12000);
        typed.programChange(7, 0);
        sendMidi({{5, 0xB0, 7, 70}, {6, 0xE0, 12000 & 0x7F, 12000 >> 7}, {7, 0xC0, 0, 0}});
        break;
      case 4:
        typed.noteOff(100, kPad0Note);
        typed.noteOn(200, kPad0Note + 1, 0);
        sendMidi({{100, 0x80, kPad0Note, 0}, {200, 0x90, kPad0Note + 1, 0}});
        break;
      case 6:
        typed.controller(0, 123, 0);
        typed.noteOn(50, kPad0Note, 127);
        sendMidi({{0, 0xB0, 123, 0}, {50, 0x90, kPad0Note, 127}});
        break;
      default:
        break;
    }
    const auto ours = renderBlock(typed, 256);
    const auto theirs = run(256);
    ASSERT_EQ(ours, theirs) << "block " << block;
  }
  EXPECT_EQ(engine->controllers().volume[0], 70.0f / 127.0f);
  EXPECT_EQ(typed.controllers().volume[0], 70.0f / 127.0f);
  EXPECT_EQ(soundingVoices(), 1);
}

// What note-on tells the editor, whether or not the note plays.
TEST_F(TickLoop, TheEditorLearnsEveryNoteWhileItIsOpen) {
  engine->channel().setOpen(true);
  for (int note : {35, 84}) {
    sendMidi({{0, 0x90, note, 127}});
    run(64);
    EXPECT_EQ(engine->channel().lastNote(), note) << "the editor still learns the note";
  }
  sendMidi({{0, 0x90, kPad0Note + 5, 127}});  // pad 5 has nothing to play
  run(64);
  EXPECT_EQ(soundingVoices(), 0);
  engine->channel().setOpen(false);
  sendMidi({{0, 0x90, 60, 127}});
  run(64);
  EXPECT_EQ(engine->channel().lastNote(), kPad0Note + 5) << "a closed editor is not told";
}

// ---- the tick loop ----

// The first block of an instance at 44.1 kHz: boundaries at 0, 44, 88, ...,
// 485; a note-on is applied at the first boundary at or after its time, and
// its first frame (rendered at amplitude 0) is at that boundary. One after
// the last boundary waits for the next block's first, at its frame 17.
TEST_F(TickLoop, NotesStartAtTheFirstTickBoundaryAtOrAfterTheirTime) {
  struct Case {
    int time, startFrame, nextBlockStart;
  };
  const Case cases[] = {{0, 0, -1},     {1, 44, -1},    {43, 44, -1},   {44, 44, -1},
                        {50, 88, -1},   {87, 88, -1},   {88, 88, -1},   {395, 396, -1},
                        {396, 396, -1}, {440, 441, -1}, {441, 441, -1}, {484, 485, -1},
                        {485, 485, -1}, {486, -1, 17},  {511, -1, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    fresh();
    setPad(0, Volume, 1.0f);
    sendMidi({{c.time, 0x90, kPad0Note, 127}});
    const auto firstSound = [](const std::vector<std::vector<float>>& out) {
      for (std::size_t j = 0; j < out[0].size(); ++j)
        if (out[0][j] != 0.0f) return static_cast<int>(j);
      return -1;
    };
    const int first = firstSound(run(512));
    EXPECT_EQ(first < 0 ? -1 : first - 1, c.startFrame);
    EXPECT_NEAR(engine->framesToNextTick(), 17.2f, 1e-3f);
    if (c.nextBlockStart >= 0) {
      EXPECT_EQ(firstSound(run(512)) - 1, c.nextBlockStart);
    }
  }
}

// At 44.1 kHz ten ticks take exactly 441 frames, so with blocks of 441 every
// block ends on a boundary. That boundary opens the next block, at its frame
// 0, where the events of that frame arrive: a note at the last frame of a
// block starts there, and the notes after it follow.
TEST_F(TickLoop, ABoundaryOnTheBlocksEndOpensTheNextBlock) {
  setPad(1, Output, 1.0f);
  run(441);
  EXPECT_NEAR(engine->framesToNextTick(), 0.0f, 1e-3f);
  sendMidi({{440, 0x90, kPad0Note, 127}});
  const auto before = run(441);
  for (float x : before[0]) ASSERT_EQ(x, 0.0f) << "the note waits for its boundary";
  EXPECT_EQ(engine->pendingEvents(), 1);
  sendMidi({{0, 0x90, kPad0Note + 1, 127}});
  const auto after = run(441);
  EXPECT_EQ(engine->pendingEvents(), 0);
  // Both start on the boundary at frame 0 (a first frame rendered at
  // amplitude 0), the late note first.
  for (int c : {0, 2}) {
    EXPECT_EQ(after[static_cast<std::size_t>(c)][0], 0.0f);
    EXPECT_NE(after[static_cast<std::size_t>(c)][1], 0.0f);
  }
  sendMidi({{440, 0x80, kPad0Note, 0}, {440, 0x80, kPad0Note + 1, 0}});
  run(441);
  EXPECT_EQ(engine->pendingEvents(), 2);
  for (int v = 0; v < 2; ++v) EXPECT_TRUE(engine->voice(v).held);
  run(441);
  EXPECT_EQ(engine->pendingEvents(), 0);
  for (int v = 0; v < 2; ++v) EXPECT_FALSE(engine->voice(v).held);
}

TEST_F(TickLoop, ABlockShorterThanTheTickOnlyRenders) {
  run(30);  // boundary at 0; 14.1 frames remain of the tick
  EXPECT_NEAR(engine->framesToNextTick(), 14.1f, 1e-4f);
  sendMidi({{0, 0x90, kPad0Note, 127}});
  run(10);
  EXPECT_EQ(soundingVoices(), 0) << "the note waits for the next boundary";
  EXPECT_EQ(engine->pendingEvents(), 1);
  const auto out = run(10);
  EXPECT_EQ(soundingVoices(), 1);
  EXPECT_EQ(out[0][4], 0.0f);  // the boundary is at frame 4 of this block
  EXPECT_NE(out[0][5], 0.0f);
}

TEST_F(TickLoop, ControllersAtTheBoundary) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> midi;  // all at time 0
    float lock, start, end;
    float expectStart, expectEnd;
  };
  const Case cases[] = {
      {"16 value 127 moves pad 24's start", {{0, 0xB0, 16, 127}}, 0, 0.0f, 1.0f, 0.9921875f, 1.0f},
      {"16 value 64 is the middle", {{0, 0xB0, 16, 64}}, 0, 0.0f, 1.0f, 0.5f, 1.0f},
      {"16 with lock keeps the length and wraps",
       {{0, 0xB0, 16, 127}},
       1,
       0.25f,
       0.75f,
       0.9921875f,
       0.4921875f},
      {"17 value 0 gives end 1", {{0, 0xB0, 17, 0}}, 0, 0.25f, 0.75f, 0.25f, 1.0f},
      {"17 ignores the lock", {{0, 0xB0, 17, 64}}, 1, 0.25f, 0.75f, 0.25f, 0.5f},
      {"16 value 0 with lock, region wrapped below zero",
       {{0, 0xB0, 16, 0}},
       1,
       0.5f,
       0.25f,
       0.0f,
       0.75f},
      {"pitch bend changes nothing", {{0, 0xE0, 0, 64}}, 0, 0.25f, 0.75f, 0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    engine->channel().setOpen(true);
    engine->channel().setCurrentPad(24);
    setPad(24, Lock, c.lock);
    setPad(24, Start, c.start);
    setPad(24, End, c.end);
    for (const auto& m : c.midi) sendMidi({m});
    run(64);
    EXPECT_FLOAT_EQ(padParameter(engine->state(), 24, Start), c.expectStart);
    EXPECT_FLOAT_EQ(padParameter(engine->state(), 24, End), c.expectEnd);
    const bool edited = c.midi[0][1] == 0xB0;
    EXPECT_EQ(engine->channel().regionEditCount(), edited ? 1 : 0);
  }
  // Controller 63 is pad 47's end; an editor showing another pad is not told.
  fresh();
  engine->channel().setOpen(true);
  engine->channel().setCurrentPad(3);
  sendMidi({{0, 0xB0, 63, 32}});
  run(64);
  EXPECT_FLOAT_EQ(padParameter(engine->state(), 47, End), 32.0f / 127.0f * 0.9921875f);
  EXPECT_EQ(engine->channel().regionEditCount(), 0);

  // Channel controllers.
  sendMidi({{0, 0xB0, 7, 64},
            {0, 0xB0, 11, 127},
            {0, 0xB0, 71, 0},
            {0, 0xB0, 72, 32},
            {0, 0xB0, 73, 96},
            {0, 0xB0, 74, 1}});
  run(64);
  EXPECT_FLOAT_EQ(engine->controllers().volume[0], 0.503937f);
  EXPECT_FLOAT_EQ(engine->controllers().expression[0], 1.0f);
  EXPECT_FLOAT_EQ(engine->controllers().resonance[0], 0.0f);
  EXPECT_FLOAT_EQ(engine->controllers().release[0], 32.0f / 127.0f);
  EXPECT_FLOAT_EQ(engine->controllers().attack[0], 96.0f / 127.0f);
  EXPECT_FLOAT_EQ(engine->controllers().cutoff[0], 1.0f / 127.0f);
}

TEST_F(TickLoop, ProgramChangeSetsTheProgramAndRefreshesTheHost) {
  sendMidi({{0, 0xC0, 0, 0}});
  host.programChanges = 0;
  run(64);
  EXPECT_EQ(host.programChanges, 1);
}

TEST_F(TickLoop, ADamagedSampleRateNeitherStallsNorOverflowsTheTickLoop) {
  sendMidi({{0, 0x90, kPad0Note, 127}});
  for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, 44100.0f}) {
    engine->setSampleRate(rate);
    const auto out = run(300);
    for (float x : out[0]) ASSERT_TRUE(std::isfinite(x)) << rate;
  }
}

}  // namespace
}  // namespace korval::test
