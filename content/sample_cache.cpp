// The sample cache: lookups, references, and reading and preparing a
// sample's frames off the guard.
#include "content/sample_cache.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/prepared_store.h"
#include "content/sample_prepare.h"
#include "content/zsn_format.h"

namespace korval {

static_assert(std::endian::native == std::endian::little,
              "content files hold little-endian words, read here as they are");

SampleCache::SampleCache(const ContentLibrary& library, ProcessGuard& guard, VoiceStopper& voices,
                         PreparationObserver& observer) noexcept
    : library_(library), guard_(guard), voices_(voices), observer_(observer) {}

SampleCache::~SampleCache() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    SampleEntry& entry = entries_[i];
    if (entry.refCount > 0 && entry.data) letGo(i, entry.data);
    entry.data = nullptr;
    entry.refCount = 0;
  }
}

void SampleCache::letGo(std::size_t index, std::int16_t* data) {
  if (!data) return;
  if (stored_[index])
    PreparedStore::shared().release(data);
  else
    std::free(data - 1);
  stored_[index] = false;
}

const SampleEntry* SampleCache::find(const PadSource& key) const noexcept {
  for (const SampleEntry& entry : entries_)
    if (entry.refCount > 0 && samePadSource(entry.key, key)) return &entry;
  return nullptr;
}

SampleEntry* SampleCache::findMutable(const PadSource& key) noexcept {
  return const_cast<SampleEntry*>(find(key));
}

int SampleCache::usedEntries() const noexcept {
  int n = 0;
  for (const SampleEntry& entry : entries_) n += entry.refCount > 0 ? 1 : 0;
  return n;
}

const SampleEntry* SampleCache::acquire(const PadSource& key) {
  const SampleRef& ref = key.sampleRef;
  if (ref.category == kNoSample || ref.subcategory == kNoSample || ref.sample == kNoSample)
    return nullptr;
  if (SampleEntry* entry = findMutable(key)) {
    GuardHold hold(guard_);
    ++entry->refCount;
    return entry;
  }
  SampleEntry* free = nullptr;
  for (SampleEntry& entry : entries_) {
    if (entry.refCount == 0) {
      free = &entry;
      break;
    }
  }
  if (!free) return nullptr;
  // Frames some instance already holds for this record are taken as they
  // are; others are read and prepared while the audio side plays on (the
  // entry is not in use yet, so no note-on can find it) and then put into
  // the store for the next instance.
  PreparedKey storeKey;
  const bool shareable = makePreparedKey(library_, key, storeKey);
  PreparedBlock block{};
  bool stored = shareable && PreparedStore::shared().take(storeKey, block);
  if (!stored) {
    const Loaded loaded = load(key);
    block = PreparedBlock{loaded.header, loaded.data};
    if (shareable && block.data) {
      block = PreparedStore::shared().put(storeKey, block);
      stored = true;
    }
  }
  GuardHold hold(guard_);
  static_cast<SampleHeader&>(*free) = block.header;
  free->data = block.data;
  free->key = key;
  free->refCount = 1;
  stored_[static_cast<std::size_t>(free - entries_.data())] = stored;
  return free;
}

void SampleCache::release(const PadSource& key) {
  if (key.sampleRef.category == kNoSample) return;
  SampleEntry* entry = findMutable(key);
  if (!entry) return;
  std::int16_t* frames = nullptr;
  {
    GuardHold hold(guard_);
    if (entry->refCount > 1) {
      --entry->refCount;
      return;
    }
    // Still in use here, so that the voices playing it are found.
    voices_.stopVoicesOf(*entry);
    entry->refCount = 0;
    frames = entry->data;
    entry->data = nullptr;
  }
  // Off the guard: no voice plays the frames any more and no note-on can
  // find the entry.
  letGo(static_cast<std::size_t>(entry - entries_.data()), frames);
}

namespace {

// Reads the sample's block, or answers null. The record comes from the
// file, so its offset and length are checked against the file's size
// before anything is allocated: a record pointing outside the file leaves
// the pad silent instead of reading past the data.
std::int16_t* readFrames(std::FILE* file, const SampleRecord& record) {
  if (record.length < 1 || record.dataOffset < 0) return nullptr;
  const std::int64_t bytes = zsn::sampleDataSize(record.length, record.flags);
  if (bytes < 0) return nullptr;
  if (std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long fileSize = std::ftell(file);
  if (fileSize < 0 || record.dataOffset > fileSize || bytes > fileSize - record.dataOffset)
    return nullptr;

  const std::size_t words = static_cast<std::size_t>(bytes / 2);
  // malloc, like the preparation's blocks: every frame block of the cache
  // is freed the same way, with std::free(data - 1).
  auto* block = static_cast<std::int16_t*>(std::malloc(words * sizeof(std::int16_t)));
  if (!block) return nullptr;
  if (std::fseek(file, record.dataOffset, SEEK_SET) != 0 ||
      std::fread(block, sizeof(std::int16_t), words, file) != words) {
    std::free(block);
    return nullptr;
  }
  if (record.flags & kSampleMasked) {
    for (std::size_t i = 0; i < words; ++i)
      block[i] = static_cast<std::int16_t>(zsn::unmaskWord(static_cast<std::uint16_t>(block[i])));
  }
  return block;
}

}  // namespace

SampleCache::Loaded SampleCache::load(const PadSource& key) {
  Loaded loaded;
  const SampleRef ref = key.sampleRef;
  if (!library_.isOpen()) return loaded;
  std::FILE* file = library_.openContentFile(ref.category / kCategorySlots);
  if (!file) return loaded;

  observer_.preparing(true);
  std::int16_t* block = nullptr;
  if (const SampleRecord* record = library_.find(ref)) {
    loaded.header = *record;
    block = readFrames(file, *record);
  }
  std::fclose(file);
  if (block) {
    loaded.data = block + 1;
    PreparedFrames prepared;
    SampleHeader& h = loaded.header;
    if (prepareFrames(loaded.data, h.length, h.channels(), h.sampleRate, h.tempo, key, prepared)) {
      std::free(block);
      loaded.data = prepared.data;
      h.length = prepared.length;
      h.lengthFloat = static_cast<float>(prepared.length);
    }
    // otherwise the frames stay as read
  }
  observer_.preparing(false);
  return loaded;
}

}  // namespace korval
