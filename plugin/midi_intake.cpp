// MIDI from the host (and notes from the editor) into the event queue.
#include "plugin/engine.h"

namespace korval {

namespace {
// 1/127 and 1/16383 as the single-precision constants the values are scaled by.
constexpr float kInv127 = 1.0f / 127.0f;
constexpr float kInv16383 = 1.0f / 16383.0f;
}  // namespace

// Turns the host's MIDI events into queue entries and answers 1 whatever the list held, a null or
// empty one included. Status kinds without a branch below are dropped.
vst2::int32 PlayerEngine::processEvents(vst2::VstEvents* events) noexcept {
  if (!events || events->numEvents <= 0) return 1;
  for (vst2::int32 e = 0; e < events->numEvents; ++e) {
    const vst2::VstEvent* event = events->events[e];
    if (!event || event->type != vst2::kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
    const auto data0 = static_cast<std::uint8_t>(midi->midiData[0]);
    // The mask keeps both data bytes within 0..127, so the scaled values stay within 0..1.
    const std::int32_t data1 = static_cast<std::uint8_t>(midi->midiData[1]) & 0x7F;
    const std::int32_t data2 = static_cast<std::uint8_t>(midi->midiData[2]) & 0x7F;
    // Dropping the low four bits merges all sixteen MIDI channels into one.
    const std::int32_t status = data0 & 0xF0;
    // A negative offset from a careless host is taken as the block's start.
    const std::int32_t time = midi->deltaFrames > 0 ? midi->deltaFrames : 0;

    if (status == 0x90 || status == 0x80) {
      QueuedEvent& q = eventQueue_.push(0, time);
      q.note = data1;
      q.rawValue = data2;
      q.value = static_cast<float>(data2) * kInv127;
      // A note-on with velocity 0 is MIDI's other way to write a note-off.
      q.kind = (status == 0x90 && data2 > 0) ? kEventNoteOn : kEventNoteOff;
      eventQueue_.commit();
    } else if (status == 0xB0) {
      QueuedEvent& q = eventQueue_.push(0, time);
      q.controller = data1;
      q.rawValue = data2;
      q.value = static_cast<float>(data2) * kInv127;
      eventQueue_.commit();
    } else if (status == 0xC0) {
      // Program 0 is the only one there is. Others are left before push, so no entry is begun
      // without its commit.
      if (data1 != 0) continue;
      QueuedEvent& q = eventQueue_.push(0, time);
      q.kind = kEventProgramChange;
      q.rawValue = 0;
      eventQueue_.commit();
    } else if (status == 0xE0) {
      QueuedEvent& q = eventQueue_.push(0, time);
      q.controller = kPitchBendController;
      // The second data byte is the high half: a centred wheel sends 0 and 64, giving 8192 and a
      // value just above 0.5.
      q.rawValue = data2 * 128 + data1;
      q.value = static_cast<float>(q.rawValue) * kInv16383;
      eventQueue_.commit();
    }
  }
  return 1;
}

// Only posts the note; it reaches eventQueue_ when process next calls takeEditorNotes. A block
// that the guard turns away leaves it waiting.
void PlayerEngine::queueNote(std::int32_t note, float level) noexcept {
  editorNotes_.post(note, level);
}

void PlayerEngine::takeEditorNotes() noexcept {
  editorNotes_.drain([this](std::int32_t note, float level) {
    QueuedEvent& q = eventQueue_.push(0, 0);
    q.note = note;
    q.value = level;
    // Truncates under the audio path's rounding mode, as every conversion there.
    q.rawValue = static_cast<std::int32_t>(level * 127.0f);
    // The level decides, not rawValue: 0.001 truncates to 0 yet still starts a note.
    q.kind = level == 0.0f ? kEventNoteOff : kEventNoteOn;
    eventQueue_.commit();
  });
}

void PlayerEngine::clearVoices() noexcept { voices_.clear(); }

void PlayerEngine::resetControllers() noexcept {
  // Walks the whole struct as one run of floats, so volume must stay its first member and every
  // member must be a float.
  float* values = &controllers_.volume[0];
  for (std::size_t i = 0; i < sizeof(ChannelControllers) / sizeof(float); ++i) values[i] = 1.0f;
}

}  // namespace korval

namespace korval {

void PlayerEngine::noteOn(std::int32_t channel, std::int32_t note, float velocity) noexcept {
  channel_.notePlayed(note);
  voices_.noteOn(channel, note, velocity, program(), cache_, getSampleRate());
}

// Takes no channel, unlike noteOn: the note number alone picks what is released.
void PlayerEngine::noteOff(std::int32_t note) noexcept { voices_.noteOff(note); }

void PlayerEngine::updateVoices() noexcept { voices_.update(program(), controllers_); }

}  // namespace korval
