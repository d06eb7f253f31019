// MIDI intake: what each message becomes in the event queue, and when the
// queued events are taken.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/instrument_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

struct IntakeCase {
  const char* name;
  std::array<int, 4> message;  // deltaFrames, status, data1, data2
  std::int32_t kind, note, controller, rawValue;
  float value;
};

class MidiIntake : public InstrumentTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(MidiIntake, QueuesTheMessageAs) {
  const IntakeCase& c = GetParam();
  const auto& m = c.message;
  QueuedEvent event{};
  ASSERT_TRUE(midiEvent(m[0], static_cast<std::uint8_t>(m[1]), static_cast<std::uint8_t>(m[2]),
                        static_cast<std::uint8_t>(m[3]), event));
  const QueuedEvent* e = &event;
  EXPECT_EQ(e->time, c.message[0]);
  EXPECT_EQ(e->kind, c.kind);
  EXPECT_EQ(e->channel, 0);
  EXPECT_EQ(e->note, c.note);
  EXPECT_EQ(e->controller, c.controller);
  EXPECT_EQ(e->rawValue, c.rawValue);
  if (c.kind != kEventProgramChange) {
    EXPECT_FLOAT_EQ(e->value, c.value);
  }
  sendMidi({c.message});
  EXPECT_EQ(engine->pendingEvents(), 1);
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

TEST_F(InstrumentTest, IgnoresWhatIsNotANoteControllerProgramOrBend) {
  const std::array<int, 4> ignored[] = {
      {0, 0xC0, 5, 0}, {0, 0xA0, 60, 10}, {0, 0xD0, 10, 0}, {0, 0xF8, 0, 0}, {0, 0x3C, 1, 2}};
  for (const auto& m : ignored) {
    QueuedEvent event{};
    EXPECT_FALSE(midiEvent(m[0], static_cast<std::uint8_t>(m[1]), static_cast<std::uint8_t>(m[2]),
                           static_cast<std::uint8_t>(m[3]), event))
        << m[1];
    sendMidi({m});
  }
  EXPECT_EQ(engine->pendingEvents(), 0);
}

// Notes on pads 0 and 1 of a one-loop library, held.
class HeldNotes : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    engine->resume();
    ASSERT_NE(engine->padEntry(0), nullptr);
    sendMidi({{0, 0x90, kFirstPadNote, 100}, {0, 0x90, kFirstPadNote, 100}});
    run(64);
    ASSERT_EQ(soundingVoices(), 2);
  }
  ProgramLibrary library;
};

// The channel-mode messages are queued like every controller and act when
// their turn comes at a tick, after the events before them and before the
// ones after them.
TEST_F(HeldNotes, ChannelModeControllersActInTheirPlaceAmongTheEvents) {
  for (int controller : {120, 123, 124, 125, 126, 127}) {
    SCOPED_TRACE(controller);
    sendMidi({{0, 0x90, kFirstPadNote, 100}});
    run(64);
    ASSERT_GT(soundingVoices(), 0);
    QueuedEvent event{};
    ASSERT_TRUE(midiEvent(0, 0xB0, static_cast<std::uint8_t>(controller), 0, event));
    EXPECT_EQ(event.controller, controller);
    sendMidi({{0, 0xB0, controller, 0}});
    EXPECT_EQ(engine->pendingEvents(), 1);
    EXPECT_TRUE(engine->voice(0).held) << "nothing happens at intake";
    run(64);
    for (int i = 0; i < kVoiceCount; ++i) {
      EXPECT_EQ(engine->voice(i).state, VoiceState::Idle);
      EXPECT_FALSE(engine->voice(i).held);
    }
  }

  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> midi;
    float volume;
  };
  const Case cases[] = {
      {"volume, then reset", {{0, 0xB0, 7, 0}, {10, 0xB0, 121, 0}}, 1.0f},
      {"reset, then volume", {{0, 0xB0, 121, 0}, {10, 0xB0, 7, 0}}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sendMidi({{0, 0xB0, 7, 32}, {0, 0xB0, 72, 0}});
    run(64);
    ASSERT_EQ(engine->controllers().release[0], 0.0f);
    for (const auto& m : c.midi) sendMidi({m});
    EXPECT_EQ(engine->controllers().release[0], 0.0f) << "nothing happens at intake";
    run(64);
    EXPECT_EQ(engine->controllers().volume[0], c.volume);
    const float* values = &engine->controllers().volume[0];
    for (int i = 1; i < 96; ++i) EXPECT_EQ(values[i], 1.0f) << i;
  }
}

TEST(EventQueue, AFullQueueLosesItsOldestEvent) {
  EventQueue queue;
  queue.reset();
  for (int i = 0; i < 1025; ++i) queue.push(QueuedEvent{i, kEventNoteOn, 0, i & 127, -1, 0, 0.0f});
  EXPECT_EQ(queue.size(), 1024);
  const QueuedEvent* first = queue.peek();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->time, 1024);
  queue.pop();
  EXPECT_EQ(queue.peek()->time, 1);
}

}  // namespace
}  // namespace korval::test

namespace korval::test {
namespace {

TEST_F(InstrumentTest, EditorNotesBecomeQueuedNotesAtTheBlockStart) {
  engine->queueNote(60, 0.5f);
  engine->queueNote(61, 0.0f);
  EXPECT_EQ(engine->pendingEvents(), 0);
  // A render of no frames takes them (the first tick is still to come).
  run(0);
  ASSERT_EQ(engine->pendingEvents(), 2);
  const QueuedEvent on = editorNoteEvent(60, 0.5f);
  EXPECT_EQ(on.kind, kEventNoteOn);
  EXPECT_EQ(on.note, 60);
  EXPECT_EQ(on.rawValue, 63);
  EXPECT_EQ(on.value, 0.5f);
  EXPECT_EQ(on.time, 0);
  const QueuedEvent off = editorNoteEvent(61, 0.0f);
  EXPECT_EQ(off.kind, kEventNoteOff);
  EXPECT_EQ(off.note, 61);
}

}  // namespace
}  // namespace korval::test

namespace korval::test {
namespace {

// A host that stamps an event past the end of its block must not stop the
// MIDI behind it: the event is taken at the next block's start.
TEST_F(InstrumentTest, AnEventStampedPastItsBlockDoesNotHoldBackTheRest) {
  sendMidi({{600, 0xB0, 7, 64}});
  run(512);
  EXPECT_EQ(engine->pendingEvents(), 1);
  sendMidi({{0, 0xB0, 7, 0}, {100, 0xB0, 11, 32}});
  run(512);
  EXPECT_EQ(engine->pendingEvents(), 0);
  // Taken in the order they came: the late one first, then the block's own.
  EXPECT_EQ(engine->controllers().volume[0], 0.0f);
  EXPECT_FLOAT_EQ(engine->controllers().expression[0], 32.0f / 127.0f);
}

}  // namespace
}  // namespace korval::test
