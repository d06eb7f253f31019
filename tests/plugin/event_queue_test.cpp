// MIDI intake: what each message becomes in the event queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/engine_fixture.h"

namespace korval::test {
namespace {

// Feeds MIDI messages and editor notes to an engine and looks at the event queue before and after
// the engine takes from it. The table-driven cases send one message and peek at the event it
// became. The other tests fill the queue, often check that nothing has acted yet, then render a
// block with processReplacing and read voices or controllers to see what the events did and in
// which order. Each test gets a fresh fixture, so its queue does not carry over to the next.
struct IntakeCase {
  const char* name;
  std::array<int, 4> message;  // deltaFrames, status, data1, data2
  // -1 marks a field that the kind of event does not use: notes carry no controller, controllers
  // no note. rawValue is the number as sent and value the same number scaled to 0 to 1, so
  // velocity 64 gives 64 / 127 = 0.503937. A bend joins its two data bytes: 0x40 * 128 + 0 = 8192,
  // and 8192 / 16383 = 0.50003052, under controller number 133.
  std::int32_t kind, note, controller, rawValue;
  float value;
};

class MidiIntake : public EngineTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(MidiIntake, QueuesTheMessageAs) {
  const IntakeCase& c = GetParam();
  EXPECT_EQ(sendMidi({c.message}), 1);
  const QueuedEvent* e = engine->eventQueue().peek();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->time, c.message[0]);
  EXPECT_EQ(e->kind, c.kind);
  // The channel is 0 whatever the low half of the status byte says: the cases with 0x99 and 0x83
  // expect it too.
  EXPECT_EQ(e->channel, 0);
  EXPECT_EQ(e->note, c.note);
  EXPECT_EQ(e->controller, c.controller);
  EXPECT_EQ(e->rawValue, c.rawValue);
  // For a program change the value column of the table is only a filler and is not compared.
  if (c.kind != kEventProgramChange) {
    EXPECT_FLOAT_EQ(e->value, c.value);
  }
  // Still 1 after the peek, which looks at the event without removing it.
  EXPECT_EQ(engine->eventQueue().count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MidiIntake,
    ::testing::Values(
        IntakeCase{"NoteOn", {7, 0x90, 60, 127}, kEventNoteOn, 60, -1, 127, 1.0f},
        IntakeCase{"NoteOnVelocity64", {0, 0x90, 61, 64}, kEventNoteOn, 61, -1, 64, 0.503937f},
        IntakeCase{
            "NoteOnChannel10", {3, 0x99, 36, 100}, kEventNoteOn, 36, -1, 100, 100.0f / 127.0f},
        IntakeCase{"VelocityZeroIsNoteOff", {0, 0x90, 60, 0}, kEventNoteOff, 60, -1, 0, 0.0f},
        IntakeCase{"NoteOffKeepsReleaseVelocity",
                   {5, 0x83, 62, 40},
                   kEventNoteOff,
                   62,
                   -1,
                   40,
                   40.0f / 127.0f},
        IntakeCase{"Controller", {1, 0xB0, 7, 64}, kEventController, -1, 7, 64, 0.503937f},
        IntakeCase{"ProgramChangeZero", {2, 0xC0, 0, 0}, kEventProgramChange, -1, -1, 0, 0.0f},
        IntakeCase{"PitchBendCentre",
                   {0, 0xE0, 0x00, 0x40},
                   kEventController,
                   -1,
                   133,
                   8192,
                   0.50003052f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, IgnoresWhatIsNotANoteControllerProgramOrBend) {
  // The first message differs from the accepted ProgramChangeZero case only in its number, 5. The
  // last one starts with 0x3C, which lacks the top bit of a status byte.
  sendMidi(
      {{0, 0xC0, 5, 0}, {0, 0xA0, 60, 10}, {0, 0xD0, 10, 0}, {0, 0xF8, 0, 0}, {0, 0x3C, 1, 2}});
  EXPECT_EQ(engine->eventQueue().count, 0);
  EXPECT_EQ(engine->eventQueue().peek(), nullptr);
}

// The channel-mode messages are queued like every controller and act when
// their turn comes at a tick, after the events before them and before the
// ones after them.
TEST_F(EngineTest, ChannelModeControllersActInTheirPlaceAmongTheEvents) {
  std::vector<float> buffers(8 * 64, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 64];
  for (int controller : {120, 123, 124, 125, 126, 127}) {
    SCOPED_TRACE(controller);
    // Every voice is made to sound and be held, so the check after the block shows that the
    // controller reached all of them, not just one.
    for (auto& v : engine->voicePool().voices()) {
      v.state = VoiceState::Sustain;
      v.held = true;
    }
    sendMidi({{0, 0xB0, controller, 0}});
    EXPECT_EQ(engine->eventQueue().peek()->controller, controller);
    EXPECT_TRUE(engine->voicePool().voices()[0].held) << "nothing happens at intake";
    engine->processReplacing(nullptr, outputs, 64);
    for (const auto& v : engine->voicePool().voices()) {
      EXPECT_EQ(v.state, VoiceState::Idle);
      EXPECT_FALSE(v.held);
    }
  }

  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> midi;
    float volume;
  };
  // The same two messages in both orders. Reset puts the volume at 1 and controller 7 with 0 puts
  // it at 0, so the final volume tells which acted last.
  const Case cases[] = {
      {"volume, then reset", {{0, 0xB0, 7, 0}, {10, 0xB0, 121, 0}}, 1.0f},
      {"reset, then volume", {{0, 0xB0, 121, 0}, {10, 0xB0, 7, 0}}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.25 is neither expected result, so a block that took no event would show.
    engine->controllers().volume[0] = 0.25f;
    engine->controllers().release[15] = 0.0f;
    for (const auto& m : c.midi) sendMidi({m});
    EXPECT_EQ(engine->controllers().release[15], 0.0f) << "nothing happens at intake";
    engine->processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(engine->controllers().volume[0], c.volume);
    // Reads the controller values as one run of 96 floats starting at volume[0], so the test
    // depends on their layout. The loop starts at 1 because element 0 is the volume, which differs
    // between the cases; the reset leaves the others at 1.
    const float* values = &engine->controllers().volume[0];
    for (int i = 1; i < 96; ++i) EXPECT_EQ(values[i], 1.0f) << i;
  }
}

TEST_F(EngineTest, AFullQueueLosesItsOldestEvent) {
  for (int i = 0; i < 1025; ++i) {
    // The slot that push returns is filled in before commit.
    QueuedEvent& e = engine->eventQueue().push(0, i);
    e.kind = kEventNoteOn;
    e.note = i & 127;
    engine->eventQueue().commit();
  }
  EXPECT_EQ(engine->eventQueue().count, 1024);
  const QueuedEvent* first = engine->eventQueue().peek();
  ASSERT_NE(first, nullptr);
  // The 1025th event, time 1024, has taken the place of event 0 at the reading position. So the
  // newest event comes out first and then the oldest one left, time 1.
  EXPECT_EQ(first->time, 1024);
  engine->eventQueue().pop();
  EXPECT_EQ(engine->eventQueue().peek()->time, 1);
}

}  // namespace
}  // namespace korval::test

namespace korval::test {
namespace {

TEST_F(EngineTest, EditorNotesBecomeQueuedNotesAtTheBlockStart) {
  engine->queueNote(60, 0.5f);
  engine->queueNote(61, 0.0f);
  // queueNote keeps the notes apart from the event queue until takeEditorNotes moves them over.
  EXPECT_EQ(engine->eventQueue().count, 0);
  engine->takeEditorNotes();
  ASSERT_EQ(engine->eventQueue().count, 2);
  const QueuedEvent* on = engine->eventQueue().peek();
  EXPECT_EQ(on->kind, kEventNoteOn);
  EXPECT_EQ(on->note, 60);
  // 0.5 * 127 = 63.5 is cut to 63, while value keeps the exact 0.5 instead of 63 / 127.
  EXPECT_EQ(on->rawValue, 63);
  EXPECT_EQ(on->value, 0.5f);
  EXPECT_EQ(on->time, 0);
  engine->eventQueue().pop();
  const QueuedEvent* off = engine->eventQueue().peek();
  // An editor note with velocity 0 becomes a note off, as a MIDI one does.
  EXPECT_EQ(off->kind, kEventNoteOff);
  EXPECT_EQ(off->note, 61);
}

}  // namespace
}  // namespace korval::test

namespace korval::test {
namespace {

// A host that stamps an event past the end of its block must not stop the
// MIDI behind it: the event is taken at the next block's start.
TEST_F(EngineTest, AnEventStampedPastItsBlockDoesNotHoldBackTheRest) {
  std::vector<float> buffers(8 * 512, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 512];
  sendMidi({{600, 0xB0, 7, 64}});
  engine->processReplacing(nullptr, outputs, 512);
  // Frame 600 lies outside the 512 frames just rendered, so the event is still waiting.
  EXPECT_EQ(engine->eventQueue().count, 1);
  sendMidi({{0, 0xB0, 7, 0}, {100, 0xB0, 11, 32}});
  engine->processReplacing(nullptr, outputs, 512);
  EXPECT_EQ(engine->eventQueue().count, 0);
  // Taken in the order they came: the late one first, then the block's own.
  EXPECT_EQ(engine->controllers().volume[0], 0.0f);
  // Had the late event acted after the block's own, the volume above would be 64 / 127. Had it
  // held the others back, this expression value would not have arrived.
  EXPECT_FLOAT_EQ(engine->controllers().expression[0], 32.0f / 127.0f);
}

}  // namespace
}  // namespace korval::test
