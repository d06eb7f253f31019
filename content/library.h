// The content library: the index of the .zsn content file, read in one
// block from the library's folder and answered through lookup tables of
// pointers into that block. The library opens itself and then only answers
// lookups; the block lives until the library is destroyed.
//
// Threads: user-interface thread. The lookups are plain reads of tables that
// never change once open, so the audio side may use a record it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/platform/input_file.h"
#include "program/program_data.h"

namespace korval {

constexpr int kCategorySlots = 25;
constexpr int kSubcategoriesPerCategory = 64;
constexpr int kSamplesPerSubcategory = 24;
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

// What a sample record and a cache entry both say about a sample's frames.
struct SampleHeader {
  char name[24];
  float tempo;
  std::int32_t sampleRate;
  std::int32_t length;
  float lengthFloat;
  std::uint32_t flags;
  std::int32_t reserved[2];

  bool stereo() const noexcept { return (flags & kSampleStereo) != 0; }
  int channels() const noexcept { return stereo() ? 2 : 1; }
};
static_assert(sizeof(SampleHeader) == 52);

// A sample's record in the file: the header, then where its frames are.
struct SampleRecord : SampleHeader {
  std::int32_t dataOffset;
};
static_assert(sizeof(SampleRecord) == 56);

class ContentLibrary {
 public:
  ContentLibrary() = default;
  ~ContentLibrary();
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;

  // user-interface thread. The folder the content files are read from,
  // ending in its separator (kPathCapacity bytes with the zero).
  const char* folder() const noexcept { return folder_; }
  void setFolder(const char* folder) noexcept;

  // user-interface thread. Reads the index of content file fileIndex from
  // the folder; answers whether the library is open afterwards (an open
  // library stays as it is). A file that is missing, no regular file,
  // short, without a single category (a file of zeros) or whose counts do
  // not add up leaves the library closed.
  bool open(int fileIndex);
  bool isOpen() const noexcept { return indexData_ != nullptr; }

  // The content file of that index in the folder, opened for reading, or
  // null (also when folder and name would not fit the path buffer, or the
  // path names no regular file).
  std::FILE* openContentFile(int fileIndex) const;
  // The path of that content file in the folder; false when there is no
  // such file index or folder and name would not fit.
  bool contentFilePath(int fileIndex, char (&path)[kPathCapacity]) const;
  // Whether file (opened by openContentFile) still is the content file
  // whose index the library read: the same file, size and modification
  // time. A file replaced since would be read with an index that is not
  // its own.
  bool sameFileAsIndexed(std::FILE* file, int fileIndex) const noexcept;
  // The identity of that content file when its index was read (all zero
  // while it was not).
  FileIdentity indexedIdentity(int fileIndex) const noexcept;

  // Lookups: null for any number outside the tables or without a record.
  const CategoryRecord* category(int c) const noexcept;
  const SubcategoryRecord* subcategory(int c, int s) const noexcept;
  const SampleRecord* sample(int c, int s, int i) const noexcept;
  const SampleRecord* find(const SampleRef& ref) const noexcept {
    return sample(ref.category, ref.subcategory, ref.sample);
  }
  std::int32_t categoryCount() const noexcept { return categoryCount_; }
  // The index block as read (null while closed).
  const std::uint8_t* indexBlock() const noexcept { return indexData_; }

 private:
  char folder_[kPathCapacity] = {};
  std::uint8_t* indexData_ = nullptr;
  std::int32_t categoryCount_ = 0;
  FileIdentity indexed_[kContentFileCount] = {};
  const CategoryRecord* categories_[kCategorySlots] = {};
  const SubcategoryRecord* subcategories_[kCategorySlots][kSubcategoriesPerCategory] = {};
  const SampleRecord* samples_[kCategorySlots][kSubcategoriesPerCategory][kSamplesPerSubcategory] =
      {};
};

// Modal error message: formats printf-style into 1024 characters and hands
// caption and text to the message sink of host/platform/message_box.h.
void showError(const char* caption, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

}  // namespace korval
