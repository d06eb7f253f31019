// The .zsn content file layout, shared by the plug-in's reader and by the
// `korval pack` writer: header words, record sizes, the index limits and
// the 16-bit key of Masked sample data. Changing any of these breaks every
// existing content file, so they live in this one place.
//
// Plain constants and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "content/library.h"

namespace korval::zsn {

constexpr int kHeaderSize = 16;  // checkValue, C, S, N
constexpr int kCategoryRecordSize = 28;
constexpr int kSubcategoryRecordSize = 36;
constexpr int kSampleRecordSize = 56;
constexpr int kNameCapacity = 24;  // 23 characters and the terminating zero

// The reader refuses files whose first word is above this; the word means
// nothing else, so writers store 0.
constexpr std::int32_t kMaxCheckValue = 100000000;

// Index limits: what the in-memory lookup tables can hold.
constexpr int kMaxCategories = kCategorySlots;
constexpr int kMaxSubcategories = kSubcategoriesPerCategory;
constexpr int kMaxSamples = kSamplesPerSubcategory;
constexpr std::int64_t kMaxSubcategoryRecords =
    static_cast<std::int64_t>(kMaxCategories) * kMaxSubcategories;
constexpr std::int64_t kMaxSampleRecords = kMaxSubcategoryRecords * kMaxSamples;

// Each channel's block carries one guard word before the frames and two
// after them, so that interpolation reads across both ends.
constexpr int kGuardWords = 3;

// Masked data holds every word XORed with this key and then byte-swapped.
// It scrambles, it secures nothing.
constexpr std::uint16_t kMaskKey = 0x5A6B;

constexpr std::uint16_t swapBytes(std::uint16_t w) {
  return static_cast<std::uint16_t>((w << 8) | (w >> 8));
}

// The word as stored for a frame value, and back.
constexpr std::uint16_t maskWord(std::uint16_t frame) {
  return swapBytes(static_cast<std::uint16_t>(frame ^ kMaskKey));
}
constexpr std::uint16_t unmaskWord(std::uint16_t stored) {
  return static_cast<std::uint16_t>(swapBytes(stored) ^ kMaskKey);
}
static_assert(unmaskWord(maskWord(0x1234)) == 0x1234);

// Byte count of the three tables for the header's counts, or -1 when a
// count is negative or above what the index can hold (so that the size can
// never overflow and a hostile header never asks for a huge block).
constexpr std::int64_t indexSize(std::int32_t categories, std::int32_t subcategories,
                                 std::int32_t samples) {
  if (categories < 0 || categories > kMaxCategories) return -1;
  if (subcategories < 0 || subcategories > kMaxSubcategoryRecords) return -1;
  if (samples < 0 || samples > kMaxSampleRecords) return -1;
  return static_cast<std::int64_t>(kCategoryRecordSize) * categories +
         static_cast<std::int64_t>(kSubcategoryRecordSize) * subcategories +
         static_cast<std::int64_t>(kSampleRecordSize) * samples;
}

// Byte count of one sample's data block, or -1 when the record's length
// would make the block or its channel stride overflow 32-bit word indices.
constexpr std::int64_t sampleDataSize(std::int32_t length, std::uint32_t flags) {
  if (length < 0 || length > INT32_MAX - kGuardWords) return -1;
  const std::int64_t channels = (flags & kSampleStereo) ? 2 : 1;
  const std::int64_t words = channels * (static_cast<std::int64_t>(length) + kGuardWords);
  if (words > INT32_MAX) return -1;
  return words * 2;
}

inline std::int32_t readInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Whether the three tables (the block after the header, for the header's
// counts c, s and n, which indexSize accepted) can be linked safely: every
// count within the index limits, the subcategory and sample counts
// consuming the tables exactly, and every name ending inside its field.
inline bool indexConsistent(const std::uint8_t* block, std::int32_t c, std::int32_t s,
                            std::int32_t n) {
  auto terminated = [](const std::uint8_t* record) {
    return std::memchr(record, 0, kNameCapacity) != nullptr;
  };
  const std::uint8_t* subcategories = block + static_cast<std::size_t>(kCategoryRecordSize) * c;
  const std::uint8_t* samples =
      subcategories + static_cast<std::size_t>(kSubcategoryRecordSize) * s;
  std::int64_t usedSubcategories = 0;
  std::int64_t usedSamples = 0;
  for (std::int32_t k = 0; k < c; ++k) {
    const std::uint8_t* category = block + static_cast<std::size_t>(kCategoryRecordSize) * k;
    if (!terminated(category)) return false;
    const std::int32_t subCount = readInt32(category + offsetof(CategoryRecord, subcategoryCount));
    if (subCount < 0 || subCount > kMaxSubcategories || usedSubcategories + subCount > s)
      return false;
    for (std::int32_t j = 0; j < subCount; ++j) {
      const std::uint8_t* sub =
          subcategories + kSubcategoryRecordSize * static_cast<std::size_t>(usedSubcategories + j);
      if (!terminated(sub)) return false;
      const std::int32_t sampleCount = readInt32(sub + offsetof(SubcategoryRecord, sampleCount));
      if (sampleCount < 0 || sampleCount > kMaxSamples || usedSamples + sampleCount > n)
        return false;
      for (std::int32_t i = 0; i < sampleCount; ++i)
        if (!terminated(samples + kSampleRecordSize * static_cast<std::size_t>(usedSamples + i)))
          return false;
      usedSamples += sampleCount;
    }
    usedSubcategories += subCount;
  }
  return usedSubcategories == s && usedSamples == n;
}

}  // namespace korval::zsn
