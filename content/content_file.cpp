// The content file reader: one read of the index into one block, then
// lookup tables of pointers into that block.
#include <cstdio>
#include <cstring>
#include <new>

#include "content/library.h"
#include "content/zsn_format.h"
#include "plugin/engine.h"

namespace korval {

const char kContentFileNames[kContentFileCount][kPathCapacity] = {"KORVAL-DEMO.zsn"};

namespace {

std::int32_t readInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

bool nameTerminated(const std::uint8_t* record) {
  return std::memchr(record, 0, zsn::kNameCapacity) != nullptr;
}

// The reader trusts nothing of the block before this walk: every count
// must lie within the index limits, the subcategory and sample counts must
// consume the tables exactly, and every name must end inside its field.
bool indexConsistent(const std::uint8_t* block, std::int32_t c, std::int32_t s, std::int32_t n) {
  const std::uint8_t* categories = block;
  const std::uint8_t* subcategories = categories + zsn::kCategoryRecordSize * c;
  const std::uint8_t* samples = subcategories + zsn::kSubcategoryRecordSize * s;
  std::int64_t usedSubcategories = 0;
  std::int64_t usedSamples = 0;
  for (std::int32_t k = 0; k < c; ++k) {
    const std::uint8_t* category = categories + zsn::kCategoryRecordSize * k;
    if (!nameTerminated(category)) return false;
    const std::int32_t subCount = readInt32(category + offsetof(CategoryRecord, subcategoryCount));
    if (subCount < 0 || subCount > zsn::kMaxSubcategories) return false;
    if (usedSubcategories + subCount > s) return false;
    for (std::int32_t j = 0; j < subCount; ++j) {
      const std::uint8_t* sub =
          subcategories + zsn::kSubcategoryRecordSize * (usedSubcategories + j);
      if (!nameTerminated(sub)) return false;
      const std::int32_t sampleCount = readInt32(sub + offsetof(SubcategoryRecord, sampleCount));
      if (sampleCount < 0 || sampleCount > zsn::kMaxSamples) return false;
      if (usedSamples + sampleCount > n) return false;
      for (std::int32_t i = 0; i < sampleCount; ++i)
        if (!nameTerminated(samples + zsn::kSampleRecordSize * (usedSamples + i))) return false;
      usedSamples += sampleCount;
    }
    usedSubcategories += subCount;
  }
  return usedSubcategories == s && usedSamples == n;
}

}  // namespace

bool PlayerEngine::openLibraryFile(int fileIndex) {
  if (library.indexData) return false;
  if (fileIndex < 0 || fileIndex >= kContentFileCount) return true;

  // A folder too long for the path buffer is refused, never cut: a cut path
  // could name some other file.
  char path[kPathCapacity];
  const int written =
      std::snprintf(path, sizeof(path), "%s%s", contentPath, kContentFileNames[fileIndex]);
  if (written < 0 || written >= kPathCapacity) return true;

  std::FILE* file = std::fopen(path, "rb");
  if (!file) return true;

  std::uint8_t header[zsn::kHeaderSize];
  if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
    std::fclose(file);
    return true;
  }
  const std::int32_t checkValue = readInt32(header);
  const std::int32_t c = readInt32(header + 4);
  const std::int32_t s = readInt32(header + 8);
  const std::int32_t n = readInt32(header + 12);
  const std::int64_t size = zsn::indexSize(c, s, n);
  if (checkValue > zsn::kMaxCheckValue || size < 0) {
    std::fclose(file);
    return true;
  }

  // An empty library still needs a block: indexData set is what "open" means.
  const std::size_t blockSize = size > 0 ? static_cast<std::size_t>(size) : 1;
  std::uint8_t* block = new (std::nothrow) std::uint8_t[blockSize];
  const bool read = block && std::fread(block, 1, static_cast<std::size_t>(size), file) ==
                                 static_cast<std::size_t>(size);
  std::fclose(file);
  if (!read || !indexConsistent(block, c, s, n)) {
    delete[] block;
    return true;
  }

  library.indexData = block;
  library.categoryCount = c;
  std::uint8_t* categoryCursor = block;
  std::uint8_t* subcategoryCursor = block + zsn::kCategoryRecordSize * c;
  std::uint8_t* sampleCursor = subcategoryCursor + zsn::kSubcategoryRecordSize * s;
  for (std::int32_t k = 0; k < c; ++k) {
    const int slot = kCategorySlots * fileIndex + k;
    const auto* category = reinterpret_cast<const CategoryRecord*>(categoryCursor);
    library.categories[slot] = category;
    categoryCursor += zsn::kCategoryRecordSize;
    for (std::int32_t j = 0; j < category->subcategoryCount; ++j) {
      const auto* sub = reinterpret_cast<const SubcategoryRecord*>(subcategoryCursor);
      library.subcategories[slot][j] = sub;
      subcategoryCursor += zsn::kSubcategoryRecordSize;
      for (std::int32_t i = 0; i < sub->sampleCount; ++i) {
        auto* sample = reinterpret_cast<SampleRecord*>(sampleCursor);
        sample->lengthFloat = static_cast<float>(sample->length);
        library.samples[slot][j][i] = sample;
        sampleCursor += zsn::kSampleRecordSize;
      }
    }
  }
  return false;
}

}  // namespace korval
