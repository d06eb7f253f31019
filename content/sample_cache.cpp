// The sample cache: lookups, references, and reading and preparing a
// sample's frames off the guard.
#include "content/sample_cache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "content/prepared_store.h"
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
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    SampleEntry& entry = entries_[i];
    if (references(entry) > 0 && entry.data) letGo(i, entry.data);
    entry.data = nullptr;
    setReferences(entry, 0);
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
  acquireAll(&key, 1);
  return find(key);
}

void SampleCache::acquireAll(const PadSource* keys, int count) {
  // One job per distinct record without an entry, each with a free entry
  // set aside; records already in use only gain a reference.
  struct Job {
    const PadSource* key;
    SampleEntry* entry;
    std::int32_t references;
    bool fits;       // within the word limit: its frames are read
    bool stored;     // the frames are the store's
    bool shareable;  // storeKey names the frames for every instance
    int read;        // in the first toRead jobs: the index of a job to read
    PreparedKey storeKey;
    Loaded loaded;
  };
  Job jobs[kCacheEntryCount];
  int jobCount = 0;
  bool taken[kCacheEntryCount] = {};
  std::int64_t words = 0;
  for (int i = 0; i < kCacheEntryCount; ++i) {
    const SampleEntry& e = entries_[static_cast<std::size_t>(i)];
    if (references(e) > 0) {
      taken[i] = true;
      if (e.data) words += std::int64_t{e.channels()} * (std::int64_t{e.length} + 3);
    }
  }
  bool refused = false;
  for (int k = 0; k < count; ++k) {
    const PadSource& key = keys[k];
    const SampleRef& ref = key.sampleRef;
    if (ref.category == kNoSample || ref.subcategory == kNoSample || ref.sample == kNoSample)
      continue;
    if (SampleEntry* entry = findMutable(key)) {
      GuardHold hold(guard_);
      setReferences(*entry, references(*entry) + 1);
      continue;
    }
    Job* same = nullptr;
    for (int j = 0; j < jobCount && !same; ++j)
      if (samePadSource(*jobs[j].key, key)) same = &jobs[j];
    if (same) {
      ++same->references;
      continue;
    }
    int free = 0;
    while (free < kCacheEntryCount && taken[free]) ++free;
    if (free == kCacheEntryCount) continue;
    taken[free] = true;
    Job& job = jobs[jobCount++];
    job = Job{&key,    &entries_[static_cast<std::size_t>(free)], 1, true, false, false, 0, {},
              Loaded{}};
    if (const SampleRecord* record = library_.find(ref)) {
      const std::int64_t prepared = preparedLength(record->length, record->tempo, key);
      const std::int64_t asRead = prepared > 0 ? prepared : record->length;
      const std::int64_t need = std::int64_t{record->channels()} * (asRead + 3);
      // Frames played as read count as much as prepared ones: the limit
      // is on everything the instance holds.
      if (words + need > wordLimit_) {
        job.fits = false;
        refused = true;
      } else {
        words += need;
      }
    }
  }
  if (jobCount == 0) return;

  // Frames some instance already holds for a record are taken as they
  // are, before anything is read; the rest are read and prepared, then put
  // into the store for the next instance.
  int toRead = 0;
  for (int j = 0; j < jobCount; ++j) {
    Job& job = jobs[j];
    PreparedBlock block{};
    if (job.fits && makePreparedKey(library_, *job.key, job.storeKey)) {
      job.shareable = true;
      if (PreparedStore::shared().take(job.storeKey, block)) {
        job.loaded.header = block.header;
        job.loaded.data = block.data;
        job.stored = true;
        continue;
      }
    }
    jobs[toRead++].read = j;
  }

  // Read and prepared while the audio side plays on: the entries are not
  // in use yet, so no note-on can find them. Each worker takes the next
  // job until none is left; the calling thread works too.
  const bool reading = toRead > 0 && library_.isOpen();
  if (reading) observer_.preparing(true);
  std::atomic<int> next{0};
  auto work = [&]() {
    for (int r = next.fetch_add(1); r < toRead; r = next.fetch_add(1)) {
      Job& job = jobs[jobs[r].read];
      // A refused sample leaves the pad silent: its frames are not read.
      if (!job.fits) {
        if (const SampleRecord* record = library_.find(job.key->sampleRef))
          job.loaded.header = *record;
        continue;
      }
      job.loaded = load(*job.key);
      if (job.shareable && job.loaded.data) {
        const PreparedBlock block = PreparedStore::shared().put(
            job.storeKey, PreparedBlock{job.loaded.header, job.loaded.data});
        job.loaded.header = block.header;
        job.loaded.data = block.data;
        job.stored = true;
      }
    }
  };
  std::vector<std::thread> workers;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int helpers = std::min(toRead, std::max(cores, 1)) - 1;
  try {
    workers.reserve(static_cast<std::size_t>(std::max(helpers, 0)));
    for (int w = 0; w < helpers; ++w) workers.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer workers; the jobs are shared among those that started.
  }
  work();
  for (std::thread& t : workers) t.join();
  if (reading) observer_.preparing(false);

  {
    GuardHold hold(guard_);
    for (int j = 0; j < jobCount; ++j) {
      Job& job = jobs[j];
      static_cast<SampleHeader&>(*job.entry) = job.loaded.header;
      job.entry->data = job.loaded.data;
      job.entry->key = *job.key;
      setReferences(*job.entry, job.references);
      stored_[static_cast<std::size_t>(job.entry - entries_.data())] = job.stored;
    }
  }
  bool changed = false;
  for (int j = 0; j < jobCount; ++j) changed = changed || jobs[j].loaded.fileChanged;
  if (changed && !changeReported_) {
    changeReported_ = true;
    showError("error",
              "The content file %s has changed since it was opened. Its samples are not played "
              "until the instrument is loaded again.",
              kContentFileNames[0]);
  }
  if (refused && !limitReported_) {
    limitReported_ = true;
    showError("error",
              "Not enough room to load more samples: the samples of this instance are "
              "limited to %lld MB, and the pads beyond it stay silent.",
              static_cast<long long>(wordLimit_ * 2 / (1024 * 1024)));
  }
}

void SampleCache::release(const PadSource& key) {
  if (key.sampleRef.category == kNoSample) return;
  SampleEntry* entry = findMutable(key);
  if (!entry) return;
  std::int16_t* frames = nullptr;
  {
    GuardHold hold(guard_);
    const std::int32_t held = references(*entry);
    if (held > 1) {
      setReferences(*entry, held - 1);
      return;
    }
    // Still in use here, so that the voices playing it are found.
    voices_.stopVoicesOf(*entry);
    setReferences(*entry, 0);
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

SampleCache::Loaded SampleCache::load(const PadSource& key) const {
  Loaded loaded;
  const SampleRef ref = key.sampleRef;
  if (!library_.isOpen()) return loaded;
  const int fileIndex = ref.category / kCategorySlots;
  std::FILE* file = library_.openContentFile(fileIndex);
  if (!file) return loaded;
  if (!library_.sameFileAsIndexed(file, fileIndex)) {
    std::fclose(file);
    loaded.fileChanged = true;
    return loaded;
  }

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
  return loaded;
}

}  // namespace korval
