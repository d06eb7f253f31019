// The sample cache: lookups, references, and reading and preparing a
// sample's frames off the guard.
#include "content/sample_cache.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/sample_prepare.h"
#include "content/zsn_format.h"

namespace korval {
namespace {

std::int32_t references(const SampleEntry& entry) noexcept {
  return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(entry.refCount))
      .load(std::memory_order_relaxed);
}
void setReferences(SampleEntry& entry, std::int32_t count) noexcept {
  std::atomic_ref<std::int32_t>(entry.refCount).store(count, std::memory_order_relaxed);
}

}  // namespace

static_assert(std::endian::native == std::endian::little,
              "content files hold little-endian words, read here as they are");

SampleCache::SampleCache(const ContentLibrary& library, ProcessGuard& guard, VoiceStopper& voices,
                         PreparationObserver& observer) noexcept
    : library_(library), guard_(guard), voices_(voices), observer_(observer) {}

SampleCache::~SampleCache() {
  for (SampleEntry& entry : entries_) {
    if (references(entry) > 0 && entry.data) std::free(entry.data - 1);
    entry.data = nullptr;
    setReferences(entry, 0);
  }
}

const SampleEntry* SampleCache::find(const PadSource& key) const noexcept {
  for (const SampleEntry& entry : entries_)
    if (references(entry) > 0 && samePadSource(entry.key, key)) return &entry;
  return nullptr;
}

SampleEntry* SampleCache::findMutable(const PadSource& key) noexcept {
  return const_cast<SampleEntry*>(find(key));
}

int SampleCache::usedEntries() const noexcept {
  int n = 0;
  for (const SampleEntry& entry : entries_) n += references(entry) > 0 ? 1 : 0;
  return n;
}

const SampleEntry* SampleCache::acquire(const PadSource& key) {
  const SampleRef& ref = key.sampleRef;
  if (ref.category == kNoSample || ref.subcategory == kNoSample || ref.sample == kNoSample)
    return nullptr;
  if (SampleEntry* entry = findMutable(key)) {
    GuardHold hold(guard_);
    setReferences(*entry, references(*entry) + 1);
    return entry;
  }
  SampleEntry* free = nullptr;
  for (SampleEntry& entry : entries_) {
    if (references(entry) == 0) {
      free = &entry;
      break;
    }
  }
  if (!free) return nullptr;
  // Read and prepared while the audio side plays on: the entry is not in
  // use yet, so no note-on can find it.
  const Loaded loaded = load(key);
  GuardHold hold(guard_);
  static_cast<SampleHeader&>(*free) = loaded.header;
  free->data = loaded.data;
  free->key = key;
  setReferences(*free, 1);
  return free;
}

void SampleCache::release(const PadSource& key) {
  if (key.sampleRef.category == kNoSample) return;
  SampleEntry* entry = findMutable(key);
  if (!entry) return;
  GuardHold hold(guard_);
  const std::int32_t held = references(*entry);
  if (held > 1) {
    setReferences(*entry, held - 1);
    return;
  }
  // Still in use here, so that the voices playing it are found.
  voices_.stopVoicesOf(*entry);
  setReferences(*entry, 0);
  if (entry->data) {
    std::free(entry->data - 1);
    entry->data = nullptr;
  }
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
