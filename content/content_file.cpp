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

std::FILE* PlayerEngine::openContentFile(int fileIndex) const {
  if (fileIndex < 0 || fileIndex >= kContentFileCount) return nullptr;
  // A folder too long for the path buffer is refused, never cut: a cut path
  // could name some other file.
  // A folder typed into the settings by hand may lack its separator.
  const std::size_t folderLength = std::strlen(contentPath);
  const bool separated = folderLength == 0 || contentPath[folderLength - 1] == '/' ||
                         contentPath[folderLength - 1] == '\\';
  char path[kPathCapacity];
  const int written = std::snprintf(path, sizeof(path), "%s%s%s", contentPath, separated ? "" : "/",
                                    kContentFileNames[fileIndex]);
  if (written < 0 || written >= kPathCapacity) return nullptr;
  return std::fopen(path, "rb");
}

bool PlayerEngine::openLibraryFile(int fileIndex) {
  if (library.indexData) return false;
  std::FILE* file = openContentFile(fileIndex);
  if (!file) return true;

  std::uint8_t header[zsn::kHeaderSize];
  if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
    std::fclose(file);
    return true;
  }
  const std::int32_t checkValue = zsn::readInt32(header);
  const std::int32_t c = zsn::readInt32(header + 4);
  const std::int32_t s = zsn::readInt32(header + 8);
  const std::int32_t n = zsn::readInt32(header + 12);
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
  // Nothing of the block is trusted before the walk over its counts.
  if (!read || !zsn::indexConsistent(block, c, s, n)) {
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
