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

// One MIDI channel message (status byte, two data bytes; bits above the
// data bytes' seven are ignored) at frame of its block, as the event it
// queues; false for a message that queues nothing. The channel plays no
// part. A negative frame is the block's start.
bool midiEvent(std::int32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
               QueuedEvent& event) noexcept;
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

  // audio thread. Every pending entry gets frame 0.
  void restampToBlockStart() noexcept {
    for (std::int32_t k = 0, slot = readIndex; k < count; ++k, slot = (slot + 1) & kMask)
      slots[static_cast<std::size_t>(slot)].time = 0;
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
// While no block takes them (the guard held, say during the content
// dialog) the ring keeps the latest 256: a post onto a full ring replaces
// the oldest note, as the event queue drops its oldest event, so the last
// state of every key comes through.
class EditorNoteInbox {
 public:
  static constexpr std::uint32_t kCapacity = 256;

  // user-interface thread. Never waits.
  void post(std::int32_t note, float level) noexcept {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    // Claimed before the slot is written: a drain that reads the slot
    // meanwhile sees the claim (the release stores carry it) and drops the
    // oldest note it was reading.
    claimed_.store(head + 1, std::memory_order_relaxed);
    Entry& e = entries_[head % kCapacity];
    e.note.store(note, std::memory_order_release);
    e.level.store(level, std::memory_order_release);
    head_.store(head + 1, std::memory_order_release);
  }

  // audio thread: never blocks. Calls sink(note, level) for every posted
  // note still held, oldest first.
  template <typename Sink>
  void drain(Sink&& sink) noexcept {
    const std::uint32_t head = head_.load(std::memory_order_acquire);
    std::uint32_t tail = tail_;
    if (head - tail > kCapacity) tail = head - kCapacity;  // the older ones were replaced
    for (; tail != head; ++tail) {
      const Entry& e = entries_[tail % kCapacity];
      const std::int32_t note = e.note.load(std::memory_order_acquire);
      const float level = e.level.load(std::memory_order_acquire);
      if (claimed_.load(std::memory_order_relaxed) - tail > kCapacity) continue;
      sink(note, level);
    }
    tail_ = head;
  }

 private:
  struct Entry {
    std::atomic<std::int32_t> note{0};
    std::atomic<float> level{0.0f};
  };
  std::array<Entry, kCapacity> entries_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> claimed_{0};
  std::uint32_t tail_ = 0;  // audio thread only
};

}  // namespace korval
