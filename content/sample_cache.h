// The sample cache: 48 reference-counted entries, one per distinct pad
// record in use, each owning one block of planar 16-bit frames read from
// the content library and prepared to the record's tempo and pitch.
//
// The frames themselves are held in the process-wide PreparedStore
// (content/prepared_store.h): an entry takes a reference there, so that
// instances holding the same record share one copy, and a record some
// instance already holds is never read or prepared again.
//
// Threads: user-interface thread, except find, which note-on calls on the
// audio thread without a lock. A sample is read and prepared off the
// ProcessGuard into a block of its own; the guard is taken only to swap
// the finished entry in and, when an entry's last reference goes, to stop
// its voices and let go of its frames. So the audio thread never sees an
// entry half made, and keeps playing while a sample is prepared.
#pragma once

#include <array>
#include <cstdint>

#include "content/library.h"
#include "program/process_guard.h"
#include "program/program_data.h"

namespace korval {

constexpr int kCacheEntryCount = 48;
// The most 16-bit words the entries of one instance hold (512 MiB), read
// and prepared frames alike, before a sample is refused: a chunk naming
// long samples (at slow tempos or as they are) on every pad must not take
// the machine's memory.
constexpr std::int64_t kPreparedWordLimit = std::int64_t{1} << 28;

// One cache entry: a sample's frames as loaded and prepared for one
// distinct PadSource. Frames are planar 16-bit; each channel has one guard
// word before (a copy of the last frame) and two after (copies of frames 0
// and 1), so that interpolation reads across the ends.
struct SampleEntry : SampleHeader {
  std::int16_t* data;  // frame 0 of channel 0, one word into the block; null = no frames
  PadSource key;
  // Written on the user-interface thread, read by note-on's lookup on the
  // audio thread: the cache reaches it through relaxed atomic loads and
  // stores (plain moves on x86).
  std::int32_t refCount;

  // Words from one channel's frame 0 to the next channel's frame 0.
  std::int32_t channelStride() const noexcept { return length + 3; }
};

// What the cache and the pad operations need of the voices: that none goes
// on playing frames about to be freed or a pad about to be rewritten.
class VoiceStopper {
 public:
  // user-interface thread, under the guard.
  virtual void stopVoicesOf(const SampleEntry& entry) noexcept = 0;
  virtual void stopHeldVoicesOfPad(std::int32_t pad) noexcept = 0;

 protected:
  ~VoiceStopper() = default;
};

// Told around each sample the cache reads and prepares (a wait cursor).
class PreparationObserver {
 public:
  // user-interface thread.
  virtual void preparing(bool busy) = 0;

 protected:
  ~PreparationObserver() = default;
};

// What a note-on asks of the cache: the entry in use for a pad record.
class SampleLookup {
 public:
  // any thread; audio thread from note-on: never blocks. The entry in use
  // for that record, or null.
  virtual const SampleEntry* find(const PadSource& key) const noexcept = 0;

 protected:
  ~SampleLookup() = default;
};

class SampleCache final : public SampleLookup {
 public:
  SampleCache(const ContentLibrary& library, ProcessGuard& guard, VoiceStopper& voices,
              PreparationObserver& observer) noexcept;
  // Lets go of the frames of entries still in use (their voices are gone
  // by then).
  ~SampleCache();
  SampleCache(const SampleCache&) = delete;
  SampleCache& operator=(const SampleCache&) = delete;

  const SampleEntry* find(const PadSource& key) const noexcept override;

  // user-interface thread: may take seconds (reading and preparing), takes
  // the guard only for the swap. Adds a reference to the record's entry,
  // loading and preparing it first when no entry holds it; null for a record
  // without a sample or when all 48 entries are in use. An entry whose
  // sample could not be read is still made, without frames.
  const SampleEntry* acquire(const PadSource& key);
  // user-interface thread: the same as acquire on each of count records in
  // order, with the samples read and prepared on the machine's cores at
  // once. A sample that would take the entries past the word limit is
  // refused: its pad stays silent (an entry without frames), and the first
  // refusal of the instance tells the user. So does the first sample
  // found in a content file replaced since its index was read; its pad
  // stays silent too.
  void acquireAll(const PadSource* keys, int count);
  // user-interface thread: takes the guard when the last reference goes.
  void release(const PadSource& key);

  // Queries (user-interface thread).
  const SampleEntry& entry(int index) const noexcept {
    return entries_[static_cast<std::size_t>(index)];
  }
  const std::array<SampleEntry, kCacheEntryCount>& entries() const noexcept { return entries_; }
  int usedEntries() const noexcept;
  // The word limit in force (the instrument's setting).
  void setPreparedWordLimit(std::int64_t words) noexcept { wordLimit_ = words; }

 private:
  struct Loaded {
    SampleHeader header{};
    std::int16_t* data = nullptr;
    bool fileChanged = false;  // the content file is no longer the one indexed
  };
  SampleEntry* findMutable(const PadSource& key) noexcept;
  // any thread: reads and prepares the record's sample; touches nothing of
  // the cache's.
  Loaded load(const PadSource& key) const;
  // Frees an entry's frames or drops its reference to them in the store.
  void letGo(std::size_t index, std::int16_t* data);

  const ContentLibrary& library_;
  ProcessGuard& guard_;
  VoiceStopper& voices_;
  PreparationObserver& observer_;
  std::array<SampleEntry, kCacheEntryCount> entries_{};
  std::int64_t wordLimit_ = kPreparedWordLimit;
  bool limitReported_ = false;
  bool changeReported_ = false;
  // Whether an entry's frames are the store's (else its own block).
  std::array<bool, kCacheEntryCount> stored_{};
};

}  // namespace korval
