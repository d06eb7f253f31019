// The prepared-frames store: one copy per process of every sample's frames
// as read and prepared for one pad record, shared by every instance that
// holds that record, reference-counted and freed with its last user.
//
// A block is known by the whole pad record, the library's record of the
// sample and the content file it was read from (its path and the identity
// it had when the instance read its index: the file itself, its size and
// modification time), so frames read from a file that has since been
// replaced are never handed out for the new one.
//
// Threads: any user-interface thread (hosts run instances on different
// ones); every operation takes the store's lock for a short lookup, never
// while a sample is read or prepared. The audio thread never comes here: it
// reads the frames through its own instance's cache entries.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "content/library.h"
#include "program/program_data.h"

namespace korval {

struct PreparedKey {
  PadSource source;
  SampleRecord record;
  char path[kPathCapacity];
  std::uint32_t spare;  // no padding, so that keys compare byte for byte
  FileIdentity file;
};
static_assert(sizeof(PreparedKey) == sizeof(PadSource) + sizeof(SampleRecord) + kPathCapacity + 4 +
                                         sizeof(FileIdentity),
              "a key compared byte for byte has no padding");

// Frames as the cache entries hold them: the header after preparation and
// frame 0 of channel 0, one word into a std::malloc block.
struct PreparedBlock {
  SampleHeader header;
  std::int16_t* data;
};

// Fills the key for the sample that source names in the library: false when
// the library does not hold the sample or its content file cannot be seen
// (such a sample is never shared).
bool makePreparedKey(const ContentLibrary& library, const PadSource& source, PreparedKey& key);

class PreparedStore {
 public:
  // The one store of the process.
  static PreparedStore& shared();

  // Adds a reference to the frames held under key and answers them; false
  // when none are held.
  bool take(const PreparedKey& key, PreparedBlock& out);
  // Hands over frames just prepared for key and takes a reference to them.
  // When another instance has put frames for the same key meanwhile, the
  // given block is freed and the held one answered, so that one copy stays.
  PreparedBlock put(const PreparedKey& key, const PreparedBlock& block);
  // Drops a reference to the frames at data (as answered by take or put);
  // the last frees them.
  void release(const std::int16_t* data);

  // Queries (tests and benchmarks).
  int blockCount() const;
  int references(const std::int16_t* data) const;

  PreparedStore() = default;
  // Frees what is still held (instances release theirs before).
  ~PreparedStore();
  PreparedStore(const PreparedStore&) = delete;
  PreparedStore& operator=(const PreparedStore&) = delete;

 private:
  struct Held {
    PreparedKey key;
    PreparedBlock block;
    std::int32_t references;
  };

  mutable std::mutex lock_;
  std::vector<Held> held_;
};

}  // namespace korval
