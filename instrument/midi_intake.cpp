// MIDI (and notes from the editor) into the event queue.
#include "instrument/instrument.h"

namespace korval {

namespace {
// 1/127 and 1/16383 as the single-precision constants the values are scaled by.
constexpr float kInv127 = 1.0f / 127.0f;
constexpr float kInv16383 = 1.0f / 16383.0f;
}  // namespace

// Takes the same path as raw MIDI, so a velocity of 0 queues a note-off here too.
void Instrument::noteOn(std::int32_t frame, std::int32_t note, std::int32_t velocity) noexcept {
  midiMessage(frame, 0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity));
}

void Instrument::noteOff(std::int32_t frame, std::int32_t note) noexcept {
  midiMessage(frame, 0x80, static_cast<std::uint8_t>(note), 0);
}

void Instrument::controller(std::int32_t frame, std::int32_t number, std::int32_t value) noexcept {
  midiMessage(frame, 0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value));
}

// The range is tested before the cast because midiEvent keeps only seven bits: 128 would become 0
// and pass as program 0.
void Instrument::programChange(std::int32_t frame, std::int32_t program) noexcept {
  // A number outside the data byte's range is no program's.
  if (program < 0 || program > 0x7F) return;
  midiMessage(frame, 0xC0, static_cast<std::uint8_t>(program), 0);
}

// Splits the bend into low and high seven bits, which midiEvent joins again. The centre, 8192,
// goes out as 0 and 64 and comes back as 64 * 128 + 0 = 8192, scaled to just over 0.5.
void Instrument::pitchBend(std::int32_t frame, std::int32_t value) noexcept {
  midiMessage(frame, 0xE0, static_cast<std::uint8_t>(value & 0x7F),
              static_cast<std::uint8_t>((value >> 7) & 0x7F));
}

bool midiEvent(std::int32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
               QueuedEvent& event) noexcept {
  const std::int32_t kind = status & 0xF0;
  const std::int32_t first = data1 & 0x7F;
  const std::int32_t second = data2 & 0x7F;
  // A negative frame from a careless host is taken as the block's start.
  event = QueuedEvent{frame > 0 ? frame : 0, kEventController, 0, -1, -1, 0, 0.0f};

  if (kind == 0x90 || kind == 0x80) {
    event.note = first;
    event.rawValue = second;
    event.value = static_cast<float>(second) * kInv127;
    // By MIDI convention a note-on with velocity 0 is a release, so both forms reach the queue as
    // kEventNoteOff.
    event.kind = (kind == 0x90 && second > 0) ? kEventNoteOn : kEventNoteOff;
    return true;
  }
  // Neither this branch nor the bend's sets the kind, since the event starts out as
  // kEventController.
  if (kind == 0xB0) {
    event.controller = first;
    event.rawValue = second;
    event.value = static_cast<float>(second) * kInv127;
    return true;
  }
  if (kind == 0xC0) {
    // The event has already been overwritten here, so a caller may use it only when the answer is
    // true.
    if (first != 0) return false;
    event.kind = kEventProgramChange;
    event.rawValue = 0;
    return true;
  }
  if (kind == 0xE0) {
    event.controller = kPitchBendController;
    event.rawValue = second * 128 + first;
    event.value = static_cast<float>(event.rawValue) * kInv16383;
    return true;
  }
  return false;
}

// Only a level of exactly 0 makes a note-off. A level of 0.005 stays a note-on although its
// rawValue, 0.635 truncated, is 0; value keeps the level unrounded.
QueuedEvent editorNoteEvent(std::int32_t note, float level) noexcept {
  QueuedEvent event{0, level == 0.0f ? kEventNoteOff : kEventNoteOn, 0, note, -1, 0, level};
  // Truncates under the audio path's rounding mode, as every conversion there.
  event.rawValue = static_cast<std::int32_t>(level * 127.0f);
  return event;
}

void Instrument::midiMessage(std::int32_t frame, std::uint8_t status, std::uint8_t data1,
                             std::uint8_t data2) noexcept {
  QueuedEvent event;
  if (midiEvent(frame, status, data1, data2, event)) eventQueue_.push(event);
}

// Must not push into eventQueue_ directly, as that ring has no atomics and belongs to the audio
// thread.
void Instrument::queueNote(std::int32_t note, float level) noexcept {
  editorNotes_.post(note, level);
}

void Instrument::takeEditorNotes() noexcept {
  // drain calls the lambda before it returns, so the pushes happen on the audio thread as the ring
  // requires.
  editorNotes_.drain(
      [this](std::int32_t note, float level) { eventQueue_.push(editorNoteEvent(note, level)); });
}

// Takes no guard itself, unlike stopAllVoices.
void Instrument::clearVoices() noexcept { voices_.clear(); }

void Instrument::resetControllers() noexcept {
  // Walks the whole struct as one run of floats, so volume must stay its first member and every
  // member must be made of floats.
  float* values = &controllers_.volume[0];
  for (std::size_t i = 0; i < sizeof(ChannelControllers) / sizeof(float); ++i) values[i] = 1.0f;
}

void Instrument::startNote(std::int32_t channel, std::int32_t note, float velocity) noexcept {
  channel_.notePlayed(note);
  voices_.noteOn(channel, note, velocity, program(), cache_, sampleRate_);
}

void Instrument::updateVoices() noexcept { voices_.update(program(), controllers_); }

}  // namespace korval
