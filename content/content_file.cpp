// The content file reader: one read of the index into one block, then
// lookup tables of pointers into that block.
#include <cstdio>
#include <cstring>
#include <new>

#include "content/library.h"
#include "content/zsn_format.h"

namespace korval {

const char kContentFileNames[kContentFileCount][kPathCapacity] = {"KORVAL-DEMO.zsn"};

ContentLibrary::~ContentLibrary() { delete[] indexData_; }

void ContentLibrary::setFolder(const char* folder) noexcept {
  std::snprintf(folder_, sizeof(folder_), "%s", folder ? folder : "");
}

const CategoryRecord* ContentLibrary::category(int c) const noexcept {
  return c >= 0 && c < kCategorySlots ? categories_[c] : nullptr;
}

const SubcategoryRecord* ContentLibrary::subcategory(int c, int s) const noexcept {
  if (c < 0 || c >= kCategorySlots || s < 0 || s >= kSubcategoriesPerCategory) return nullptr;
  return subcategories_[c][s];
}

const SampleRecord* ContentLibrary::sample(int c, int s, int i) const noexcept {
  if (c < 0 || c >= kCategorySlots || s < 0 || s >= kSubcategoriesPerCategory || i < 0 ||
      i >= kSamplesPerSubcategory)
    return nullptr;
  return samples_[c][s][i];
}

bool ContentLibrary::contentFilePath(int fileIndex, char (&path)[kPathCapacity]) const {
  if (fileIndex < 0 || fileIndex >= kContentFileCount) return false;
  // A folder too long for the path buffer is refused, never cut: a cut path
  // could name some other file.
  // A folder typed into the settings by hand may lack its separator.
  const std::size_t folderLength = std::strlen(folder_);
  const bool separated =
      folderLength == 0 || folder_[folderLength - 1] == '/' || folder_[folderLength - 1] == '\\';
  const int written = std::snprintf(path, sizeof(path), "%s%s%s", folder_, separated ? "" : "/",
                                    kContentFileNames[fileIndex]);
  return written >= 0 && written < kPathCapacity;
}

std::FILE* ContentLibrary::openContentFile(int fileIndex) const {
  char path[kPathCapacity];
  if (!contentFilePath(fileIndex, path)) return nullptr;
  return openRegularFile(path);
}

bool ContentLibrary::sameFileAsIndexed(std::FILE* file, int fileIndex) const noexcept {
  if (!file || fileIndex < 0 || fileIndex >= kContentFileCount) return false;
  FileIdentity now{};
  return identityOf(file, now) && now == indexed_[fileIndex];
}

FileIdentity ContentLibrary::indexedIdentity(int fileIndex) const noexcept {
  return fileIndex >= 0 && fileIndex < kContentFileCount ? indexed_[fileIndex] : FileIdentity{};
}

bool ContentLibrary::open(int fileIndex) {
  if (indexData_) return true;
  std::FILE* file = openContentFile(fileIndex);
  if (!file) return false;

  std::uint8_t header[zsn::kHeaderSize];
  if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
    std::fclose(file);
    return false;
  }
  const std::int32_t checkValue = zsn::readInt32(header);
  const std::int32_t c = zsn::readInt32(header + 4);
  const std::int32_t s = zsn::readInt32(header + 8);
  const std::int32_t n = zsn::readInt32(header + 12);
  const std::int64_t size = zsn::indexSize(c, s, n);
  // A library without a category holds nothing to play: a file of zeros
  // (a disk that lost it) reads so, and must not pass for an empty one.
  if (checkValue > zsn::kMaxCheckValue || size < 0 || c < 1) {
    std::fclose(file);
    return false;
  }

  const std::size_t blockSize = static_cast<std::size_t>(size);
  std::uint8_t* block = new (std::nothrow) std::uint8_t[blockSize];
  const bool read = block &&
                    std::fread(block, 1, static_cast<std::size_t>(size), file) ==
                        static_cast<std::size_t>(size) &&
                    identityOf(file, indexed_[fileIndex]);
  std::fclose(file);
  // Nothing of the block is trusted before the walk over its counts.
  if (!read || !zsn::indexConsistent(block, c, s, n)) {
    delete[] block;
    return false;
  }

  indexData_ = block;
  categoryCount_ = c;
  std::uint8_t* categoryCursor = block;
  std::uint8_t* subcategoryCursor = block + zsn::kCategoryRecordSize * c;
  std::uint8_t* sampleCursor = subcategoryCursor + zsn::kSubcategoryRecordSize * s;
  for (std::int32_t k = 0; k < c; ++k) {
    const int slot = kCategorySlots * fileIndex + k;
    const auto* category = reinterpret_cast<const CategoryRecord*>(categoryCursor);
    categories_[slot] = category;
    categoryCursor += zsn::kCategoryRecordSize;
    for (std::int32_t j = 0; j < category->subcategoryCount; ++j) {
      const auto* sub = reinterpret_cast<const SubcategoryRecord*>(subcategoryCursor);
      subcategories_[slot][j] = sub;
      subcategoryCursor += zsn::kSubcategoryRecordSize;
      for (std::int32_t i = 0; i < sub->sampleCount; ++i) {
        auto* sample = reinterpret_cast<SampleRecord*>(sampleCursor);
        sample->lengthFloat = static_cast<float>(sample->length);
        samples_[slot][j][i] = sample;
        sampleCursor += zsn::kSampleRecordSize;
      }
    }
  }
  return true;
}

}  // namespace korval
