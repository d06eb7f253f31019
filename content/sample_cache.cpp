// The sample cache: 48 reference-counted entries, one per distinct pad
// record in use, each owning one block of planar 16-bit frames.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/library.h"
#include "content/sample_prepare.h"
#include "content/zsn_format.h"
#include "plugin/engine.h"

namespace korval {

static_assert(std::endian::native == std::endian::little,
              "content files hold little-endian words, read here as they are");
static_assert(offsetof(SampleEntry, reserved) == offsetof(SampleRecord, reserved));
// Loading copies the record up to its data offset; the entry keeps a frame
// pointer where the record has the offset.
constexpr std::size_t kCopiedRecordBytes = offsetof(SampleRecord, dataOffset);

bool samePadSource(const PadSource& a, const PadSource& b) noexcept {
  return std::memcmp(&a, &b, sizeof(PadSource)) == 0;
}

SampleEntry* PlayerEngine::findEntry(const PadSource& key) noexcept {
  for (SampleEntry& entry : cache)
    if (entry.refCount > 0 && samePadSource(entry.key, key)) return &entry;
  return nullptr;
}

SampleEntry* PlayerEngine::claimEntry(const PadSource& key) noexcept {
  for (SampleEntry& entry : cache) {
    if (entry.refCount == 0) {
      entry.key = key;
      return &entry;
    }
  }
  return nullptr;
}

SampleEntry* PlayerEngine::acquireSample(const PadSource& key) {
  const SampleRef& ref = key.sampleRef;
  if (ref.category == kNoSample || ref.subcategory == kNoSample || ref.sample == kNoSample)
    return nullptr;
  SampleEntry* entry = findEntry(key);
  if (!entry) entry = claimEntry(key);
  if (!entry) return nullptr;
  if (entry->refCount == 0) {
    entry->key = key;
    loadEntry(*entry);
  }
  ++entry->refCount;
  return entry;
}

void PlayerEngine::releaseSample(const PadSource& key) {
  if (key.sampleRef.category == kNoSample) return;
  SampleEntry* entry = findEntry(key);
  if (!entry) return;
  if (entry->refCount > 1) {
    --entry->refCount;
    return;
  }
  GuardHold hold(guard);
  // Still in use here, so that the voices playing it are found.
  stopVoicesOfSample(key);
  entry->refCount = 0;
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

void PlayerEngine::loadEntry(SampleEntry& entry) {
  entry.data = nullptr;
  const SampleRef ref = entry.key.sampleRef;
  if (!library.indexData) return;
  std::FILE* file = openContentFile(ref.category / kCategorySlots);
  if (!file) return;

  GuardHold hold(guard);
  setEditorCursor(1);
  std::int16_t* block = nullptr;
  if (const SampleRecord* record = library.find(ref)) {
    std::memcpy(static_cast<void*>(&entry), record, kCopiedRecordBytes);
    block = readFrames(file, *record);
  }
  std::fclose(file);
  if (block) {
    entry.data = block + 1;
    prepareEntry(entry);
  }
  setEditorCursor(0);
}

void PlayerEngine::prepareEntry(SampleEntry& entry) {
  if (!entry.data) return;
  PreparedFrames prepared;
  if (!prepareFrames(entry.data, entry.length, entry.channels(), entry.sampleRate, entry.tempo,
                     entry.key, prepared))
    return;  // the frames stay as read
  std::free(entry.data - 1);
  entry.data = prepared.data;
  entry.length = prepared.length;
  entry.lengthFloat = static_cast<float>(prepared.length);
}

}  // namespace korval
