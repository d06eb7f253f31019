// The prepared-frames store: lookups by the whole key under one lock.
#include "content/prepared_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korval {

namespace {

// Keys are compared byte for byte; they are zero-filled before they are
// made, so padding and the unused end of the path compare equal.
bool sameKey(const PreparedKey& a, const PreparedKey& b) {
  return std::memcmp(&a, &b, sizeof(PreparedKey)) == 0;
}

}  // namespace

bool makePreparedKey(const ContentLibrary& library, const PadSource& source, PreparedKey& key) {
  std::memset(&key, 0, sizeof(key));
  const SampleRecord* record = library.find(source.sampleRef);
  if (!record) return false;
  const int fileIndex = source.sampleRef.category / kCategorySlots;
  if (!library.contentFilePath(fileIndex, key.path)) return false;
  key.source = source;
  key.record = *record;
  key.file = library.indexedIdentity(fileIndex);
  return true;
}

PreparedStore& PreparedStore::shared() {
  // Never destroyed: an instance that a host tears down while the process
  // exits may still release its frames after static destructors have run.
  // Built in static storage, so that a host unloading the library leaves no
  // heap block behind (the list's own block goes with its last frames).
  alignas(PreparedStore) static unsigned char storage[sizeof(PreparedStore)];
  static PreparedStore* store = new (storage) PreparedStore;
  return *store;
}

PreparedStore::~PreparedStore() {
  for (Held& held : held_) std::free(held.block.data - 1);
}

bool PreparedStore::take(const PreparedKey& key, PreparedBlock& out) {
  std::lock_guard<std::mutex> locked(lock_);
  for (Held& held : held_) {
    if (sameKey(held.key, key)) {
      ++held.references;
      out = held.block;
      return true;
    }
  }
  return false;
}

PreparedBlock PreparedStore::put(const PreparedKey& key, const PreparedBlock& block) {
  std::lock_guard<std::mutex> locked(lock_);
  for (Held& held : held_) {
    if (sameKey(held.key, key)) {
      ++held.references;
      if (held.block.data != block.data) std::free(block.data - 1);
      return held.block;
    }
  }
  held_.push_back(Held{key, block, 1});
  return block;
}

void PreparedStore::release(const std::int16_t* data) {
  if (!data) return;
  std::int16_t* freed = nullptr;
  {
    std::lock_guard<std::mutex> locked(lock_);
    for (std::size_t i = 0; i < held_.size(); ++i) {
      Held& held = held_[i];
      if (held.block.data != data) continue;
      if (--held.references == 0) {
        freed = held.block.data;
        held_[i] = held_.back();
        held_.pop_back();
        if (held_.empty()) std::vector<Held>().swap(held_);
      }
      break;
    }
  }
  // Freed outside the lock: other instances' lookups need not wait for it.
  if (freed) std::free(freed - 1);
}

int PreparedStore::blockCount() const {
  std::lock_guard<std::mutex> locked(lock_);
  return static_cast<int>(held_.size());
}

int PreparedStore::references(const std::int16_t* data) const {
  std::lock_guard<std::mutex> locked(lock_);
  for (const Held& held : held_)
    if (held.block.data == data) return held.references;
  return 0;
}

}  // namespace korval
