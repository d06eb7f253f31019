// Time-stamped events waiting for the audio loop's control ticks.
//
// The ring itself is touched by the audio thread only: the instrument's
// events fill it and render drains it, one after the other on the same
// thread. The editor's notes come from the user-interface thread; they
// go through EditorNoteInbox, a single-producer single-consumer ring of
// atomics, which the audio thread moves into the ring at the start of each
// block. So neither side ever waits for the other and no slot is ever
// written by two threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace korval {

enum EventKind : std::int32_t {
  kEventController = 1,
  kEventNoteOn = 2,
  kEventNoteOff = 4,
  kEventProgramChange = 8,
};

constexpr std::int32_t kPitchBendController = 133;

struct QueuedEvent {
  std::int32_t time;
  std::int32_t kind;
  std::int32_t channel;
  std::int32_t note;
  std::int32_t controller;
  std::int32_t rawValue;
  float value;
};

// What a message does at once, before its event comes due.
enum class IntakeAction : std::int32_t {
  kNone,
  kClearVoices,       // the channel-mode messages that silence every voice
  kResetControllers,  // reset all controllers
};

// One MIDI channel message (status byte, two data bytes; bits above the
// data bytes' seven are ignored) at frame of its block, as the event it
// queues; false for a message that queues nothing. The channel plays no
// part. A negative frame is the block's start.
bool midiEvent(std::int32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
               QueuedEvent& event, IntakeAction& action) noexcept;
// A note from the editor's keyboard (level 0 = note-off), due at once.
QueuedEvent editorNoteEvent(std::int32_t note, float level) noexcept;

class EventQueue {
 public:
  static constexpr std::int32_t kCapacity = 1024;
  static constexpr std::int32_t kMask = kCapacity - 1;

  // Empty the ring; every slot zero with no note and no controller.
  void reset() noexcept {
    writeIndex = readIndex = count = 0;
    for (auto& s : slots) s = QueuedEvent{0, 0, 0, -1, -1, 0, 0.0f};
  }

  // audio thread. A full ring overwrites its oldest pending entry, which
  // then is the next one taken.
  void push(const QueuedEvent& event) noexcept {
    slots[static_cast<std::size_t>(writeIndex)] = event;
    writeIndex = (writeIndex + 1) & kMask;
    if (count < kCapacity) ++count;
  }
  // audio thread.
  const QueuedEvent* peek() const noexcept {
    return count > 0 ? &slots[static_cast<std::size_t>(readIndex)] : nullptr;
  }
  // audio thread. Only after peek answered an entry.
  void pop() noexcept {
    readIndex = (readIndex + 1) & kMask;
    --count;
  }

  // audio thread. Entries stamped at or past frame `end` get frame 0.
  void restartPast(std::int32_t end) noexcept {
    for (std::int32_t k = 0, slot = readIndex; k < count; ++k, slot = (slot + 1) & kMask) {
      QueuedEvent& e = slots[static_cast<std::size_t>(slot)];
      if (e.time >= end) e.time = 0;
    }
  }

  // Queries.
  std::int32_t size() const noexcept { return count; }

 private:
  std::int32_t writeIndex = 0;
  std::int32_t readIndex = 0;
  std::int32_t count = 0;
  std::array<QueuedEvent, kCapacity> slots{};
};

// Notes played on the editor's keyboard, on their way to the audio thread.
class EditorNoteInbox {
 public:
  static constexpr std::uint32_t kCapacity = 256;

  // user-interface thread. Answers false when the audio side has not taken
  // the earlier notes yet (no block ran for 256 notes); the note is dropped.
  bool post(std::int32_t note, float level) noexcept {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail >= kCapacity) return false;
    Entry& e = entries_[head % kCapacity];
    e.note.store(note, std::memory_order_relaxed);
    e.level.store(level, std::memory_order_relaxed);
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // audio thread: never blocks. Calls sink(note, level) for every posted note.
  template <typename Sink>
  void drain(Sink&& sink) noexcept {
    std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint32_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
      const Entry& e = entries_[tail % kCapacity];
      sink(e.note.load(std::memory_order_relaxed), e.level.load(std::memory_order_relaxed));
      ++tail;
    }
    tail_.store(tail, std::memory_order_release);
  }

 private:
  struct Entry {
    std::atomic<std::int32_t> note{0};
    std::atomic<float> level{0.0f};
  };
  std::array<Entry, kCapacity> entries_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
};

}  // namespace korval
