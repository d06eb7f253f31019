// Content library: the .zsn content file and its in-memory index, the
// reference-counted cache of loaded and prepared samples, the content
// location with its persistent setting, and the pad assignment operations
// (members of PlayerEngine, defined in this folder).
//
// Threads: everything here runs on the user-interface thread and takes the
// ProcessGuard around changes of frames and pads, except findEntry, which
// note-on calls on the audio thread without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "program/program_data.h"

namespace korval {

constexpr int kCategorySlots = 25;
constexpr int kSubcategoriesPerCategory = 64;
constexpr int kSamplesPerSubcategory = 24;
constexpr int kCacheEntryCount = 48;
constexpr int kPathCapacity = 260;

// The content file names; content file f holds category slots 25f .. 25f + 24.
constexpr int kContentFileCount = 1;
extern const char kContentFileNames[kContentFileCount][kPathCapacity];

enum SampleFlags : std::uint32_t {
  kSampleStereo = 2,
  kSampleMasked = 4,
};

struct CategoryRecord {
  char name[24];
  std::int32_t subcategoryCount;
};
static_assert(sizeof(CategoryRecord) == 28);

struct SubcategoryRecord {
  char name[24];
  std::int32_t sampleCount;
  std::int32_t reserved[2];
};
static_assert(sizeof(SubcategoryRecord) == 36);

struct SampleRecord {
  char name[24];
  float tempo;
  std::int32_t sampleRate;
  std::int32_t length;
  float lengthFloat;
  std::uint32_t flags;
  std::int32_t reserved[2];
  std::int32_t dataOffset;
};
static_assert(sizeof(SampleRecord) == 56);

// The opened index: one block as read from the file and lookup tables of
// pointers into it (null where the library has no such record).
struct ContentLibrary {
  std::uint8_t* indexData = nullptr;
  std::int32_t categoryCount = 0;
  const CategoryRecord* categories[kCategorySlots] = {};
  const SubcategoryRecord* subcategories[kCategorySlots][kSubcategoriesPerCategory] = {};
  SampleRecord* samples[kCategorySlots][kSubcategoriesPerCategory][kSamplesPerSubcategory] = {};

  // Record of a SampleRef, or null for any byte outside the tables.
  const SampleRecord* find(const SampleRef& ref) const noexcept {
    if (ref.category >= kCategorySlots || ref.subcategory >= kSubcategoriesPerCategory ||
        ref.sample >= kSamplesPerSubcategory)
      return nullptr;
    return samples[ref.category][ref.subcategory][ref.sample];
  }
};

// One cache entry: a sample's frames as loaded and prepared for one
// distinct PadSource. Frames are planar 16-bit; each channel has one guard
// word before (a copy of the last frame) and two after (copies of frames 0
// and 1), so that interpolation reads across the ends.
struct SampleEntry {
  char name[24];
  float tempo;
  std::int32_t sampleRate;
  std::int32_t length;
  float lengthFloat;
  std::uint32_t flags;
  std::int32_t reserved[2];
  std::int16_t* data;  // frame 0 of channel 0, one word into the block; null = no frames
  PadSource key;
  std::int32_t refCount;

  bool stereo() const noexcept { return (flags & kSampleStereo) != 0; }
  int channels() const noexcept { return stereo() ? 2 : 1; }
  // Words from one channel's frame 0 to the next channel's frame 0.
  std::int32_t channelStride() const noexcept { return length + 3; }
};

bool samePadSource(const PadSource& a, const PadSource& b) noexcept;

// Modal error message: formats printf-style into 1024 characters and hands
// caption and text to the message sink of host/platform/message_box.h.
void showError(const char* caption, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

}  // namespace korval
