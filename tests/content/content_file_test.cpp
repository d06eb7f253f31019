// The .zsn reader: what opens, what is refused, and what the lookup tables
// hold afterwards.
#include <cmath>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "content/zsn_format.h"
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

using ContentFileTest = ContentTest;

// Asks for every slot on its own instead of stopping at an empty parent, so a subcategory or
// sample that still answers after a refused open is noticed too.
bool tablesEmpty(const ContentLibrary& lib) {
  for (int c = 0; c < kCategorySlots; ++c) {
    if (lib.category(c)) return false;
    for (int s = 0; s < kSubcategoriesPerCategory; ++s) {
      if (lib.subcategory(c, s)) return false;
      for (int i = 0; i < kSamplesPerSubcategory; ++i)
        if (lib.sample(c, s, i)) return false;
    }
  }
  return true;
}

// "beta" has one subcategory of two samples, "Alpha" one of three samples and an empty one, the
// third category none. "beta" at number 0 shows that numbers follow the file, not the alphabet;
// pad records store these numbers.
TEST_F(ContentFileTest, LinksTablesInFileOrder) {
  ASSERT_TRUE(openLibrary(smallLibrary()));
  const ContentLibrary& lib = parts->contentLibrary();
  EXPECT_EQ(lib.categoryCount(), 3);
  ASSERT_NE(lib.category(0), nullptr);
  EXPECT_STREQ(lib.category(0)->name, "beta");
  EXPECT_STREQ(lib.category(1)->name, "Alpha");
  EXPECT_STREQ(lib.subcategory(1, 0)->name, "first");
  EXPECT_STREQ(lib.sample(1, 0, 2)->name, "a2");
  EXPECT_FLOAT_EQ(lib.sample(1, 0, 1)->tempo, 125.0f);
  EXPECT_EQ(lib.sample(0, 0, 1)->flags, static_cast<std::uint32_t>(kSampleStereo));
  // An empty subcategory has a record but no samples; an empty category
  // has no subcategories.
  ASSERT_NE(lib.subcategory(1, 1), nullptr);
  EXPECT_EQ(lib.sample(1, 1, 0), nullptr);
  ASSERT_NE(lib.category(2), nullptr);
  EXPECT_EQ(lib.subcategory(2, 0), nullptr);
  EXPECT_EQ(lib.category(3), nullptr);
  // Sample numbers at or beyond the subcategory's count find nothing.
  EXPECT_EQ(lib.sample(0, 0, 2), nullptr);
  // 23 is the last sample slot of a subcategory and 24 the first number past it, which must not
  // run on into a neighbour's slots. Three bytes of 255 are what a cleared pad stores.
  EXPECT_EQ(lib.find({0, 0, 23}), nullptr);
  EXPECT_EQ(lib.find({0, 0, 24}), nullptr);
  EXPECT_EQ(lib.find({255, 255, 255}), nullptr);
  EXPECT_EQ(lib.find({24, 63, 23}), nullptr);
}

// What is no library is refused at once, without waiting and without a
// block: a library of no category (a file of zeros reads as one), a
// folder, and where the system has them a pipe nobody writes into and a
// device that never ends.
TEST_F(ContentFileTest, WhatIsNoLibraryIsRefused) {
  namespace fs = std::filesystem;
  struct Case {
    const char* label;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
    {"a library without a category",
     [](const std::string& path) { writeFile(path, tools::encodeZsn(tools::ZsnLibrary{})); }},
    {"a file of zeros",
     [](const std::string& path) { writeFile(path, std::vector<std::uint8_t>(65536)); }},
    {"a folder", [](const std::string& path) { fs::create_directory(path); }},
#if !defined(_WIN32)
    {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
#endif
  };
  pointAtContent();
  const std::string path = content / "KORVAL-DEMO.zsn";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears away what the previous case left. remove_all deletes a symbolic link itself, not its
    // target. Without this step the folder, pipe and link could not be created, as the name would
    // be taken.
    fs::remove_all(path);
    c.make(path);
    EXPECT_FALSE(parts->contentLibrary().open(0));
    EXPECT_EQ(parts->contentLibrary().indexBlock(), nullptr);
    EXPECT_TRUE(tablesEmpty(parts->contentLibrary()));
  }
}

TEST_F(ContentFileTest, LengthFloatIsOverwrittenWithLength) {
  std::vector<std::uint8_t> bytes = tools::encodeZsn(smallLibrary());
  // lengthFloat of every sample record: garbage in the file.
  const std::size_t samples =
      zsn::kHeaderSize + 3 * zsn::kCategoryRecordSize + 3 * zsn::kSubcategoryRecordSize;
  for (int i = 0; i < 5; ++i) {
    const float junk = -1234.5f;
    // Byte 36 of a sample record is lengthFloat. The copy goes through memcpy because the byte
    // vector promises no float alignment there. No converted integer length can equal -1234.5, so
    // a value kept from the file is noticed.
    std::memcpy(&bytes[samples + i * zsn::kSampleRecordSize + 36], &junk, 4);
  }
  writeFile(content / "KORVAL-DEMO.zsn", bytes);
  pointAtContent();
  ASSERT_TRUE(parts->contentLibrary().open(0));
  for (const SampleRecord* s :
       {parts->contentLibrary().sample(0, 0, 0), parts->contentLibrary().sample(0, 0, 1),
        parts->contentLibrary().sample(1, 0, 0)})
    EXPECT_EQ(s->lengthFloat, static_cast<float>(s->length));
}

TEST_F(ContentFileTest, SecondOpenDoesNotTouchTheFile) {
  ASSERT_TRUE(openLibrary(smallLibrary()));
  const std::uint8_t* block = parts->contentLibrary().indexBlock();
  std::filesystem::remove(content / "KORVAL-DEMO.zsn");
  // With the file gone, this can only succeed from the index already in memory. The unchanged
  // address means that record pointers taken after the first open still point into the current
  // block.
  EXPECT_TRUE(parts->contentLibrary().open(0));
  EXPECT_EQ(parts->contentLibrary().indexBlock(), block);
}

TEST_F(ContentFileTest, MissingFileFails) {
  pointAtContent();
  EXPECT_FALSE(parts->contentLibrary().open(0));
  EXPECT_EQ(parts->contentLibrary().indexBlock(), nullptr);
}

TEST_F(ContentFileTest, FolderTooLongForThePathIsRefusedNotCut) {
  // A folder of 250 characters plus the file name exceeds the 260-byte
  // buffer; the cut path would name "<folder>/KORVAL-DE", which exists here.
  std::string deep = content.path();
  // Each round adds 21 characters and creates one level, since create_directory makes no parents.
  // From a base of 30 characters, eleven rounds give 261; the cut to 250 shortens the last name to
  // nine letters, a new folder that create_directories then makes.
  while (deep.size() < 250) {
    deep += "/dddddddddddddddddddd";
    std::filesystem::create_directory(deep);
  }
  deep = deep.substr(0, 250);
  std::filesystem::create_directories(deep);
  writeFile(deep + "/KORVAL-DEMO.zsn", tools::encodeZsn(smallLibrary()));
  const std::string folder = deep + "/";
  // The folder with its slash has 251 characters and the file name 15, together 266. One byte of
  // the 260 is for the ending zero, so 259 characters remain: the folder and eight of the name.
  const std::string cut = (folder + "KORVAL-DEMO.zsn").substr(0, kPathCapacity - 1);
  // Valid libraries lie at both the full and the cut path, so the refusal is not owed to a missing
  // file, and a reader that cut the path would open this one and fail the test.
  writeFile(cut, tools::encodeZsn(smallLibrary()));
  parts->contentLibrary().setFolder(folder.c_str());
  ASSERT_GE(folder.size() + std::strlen("KORVAL-DEMO.zsn"),
            static_cast<std::size_t>(kPathCapacity));
  EXPECT_FALSE(parts->contentLibrary().open(0));
  EXPECT_EQ(parts->contentLibrary().indexBlock(), nullptr);
}

// Header and table edits, each either accepted or refused as a whole.
struct HeaderCase {
  const char* name;
  void (*edit)(std::vector<std::uint8_t>&);
  bool opens;
};

// Byte positions in the encoded smallLibrary; they must follow if its three categories or three
// subcategories change in number. Category and subcategory records start with the name and keep
// their child count at byte 24.
constexpr std::size_t kCat0 = zsn::kHeaderSize;
constexpr std::size_t kCat1 = kCat0 + zsn::kCategoryRecordSize;
constexpr std::size_t kSub0 = kCat0 + 3 * zsn::kCategoryRecordSize;
constexpr std::size_t kSample0 = kSub0 + 3 * zsn::kSubcategoryRecordSize;

// The integers at 0, 4, 8 and 12 are the check value and the counts of categories, subcategories
// (S) and samples (N), here 3, 3 and 5. The tables must use S and N up exactly: the categories ask
// for 1 + 2 + 0 = 3, so S = 4 leaves one over. Cutting the first subcategory from 2 samples to 1
// gives 4 instead of 5.
const HeaderCase kHeaderCases[] = {
    {"check value at the limit", [](auto& b) { putInt32(b, 0, 100000000); }, true},
    {"check value above the limit", [](auto& b) { putInt32(b, 0, 100000001); }, false},
    {"negative check value", [](auto& b) { putInt32(b, 0, -7); }, true},
    {"26 categories", [](auto& b) { putInt32(b, 4, 26); }, false},
    {"negative category count", [](auto& b) { putInt32(b, 4, -1); }, false},
    {"huge subcategory count", [](auto& b) { putInt32(b, 8, 0x7fffffff); }, false},
    {"negative sample count", [](auto& b) { putInt32(b, 12, -3); }, false},
    {"sample count beyond the file", [](auto& b) { putInt32(b, 12, 9000); }, false},
    {"S larger than the categories use", [](auto& b) { putInt32(b, 8, 4); }, false},
    {"category asks for more subcategories than S", [](auto& b) { putInt32(b, kCat1 + 24, 5); },
     false},
    {"65 subcategories in a category", [](auto& b) { putInt32(b, kCat0 + 24, 65); }, false},
    {"negative subcategory count", [](auto& b) { putInt32(b, kCat0 + 24, -1); }, false},
    {"25 samples in a subcategory", [](auto& b) { putInt32(b, kSub0 + 24, 25); }, false},
    {"sample counts short of N", [](auto& b) { putInt32(b, kSub0 + 24, 1); }, false},
    {"category name without its zero",
     [](auto& b) { std::memset(&b[kCat0], 'x', zsn::kNameCapacity); }, false},
    {"subcategory name without its zero",
     [](auto& b) { std::memset(&b[kSub0], 'x', zsn::kNameCapacity); }, false},
    {"sample name without its zero",
     [](auto& b) { std::memset(&b[kSample0], 'y', zsn::kNameCapacity); }, false},
    {"sample name of 23 characters",
     [](auto& b) { std::memset(&b[kSample0], 'y', zsn::kNameCapacity - 1); }, true},
};

class HeaderTest : public ContentTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, OpensOrIsRefusedAsAWhole) {
  std::vector<std::uint8_t> bytes = tools::encodeZsn(smallLibrary());
  GetParam().edit(bytes);
  writeFile(content / "KORVAL-DEMO.zsn", bytes);
  pointAtContent();
  const bool failed = !parts->contentLibrary().open(0);
  EXPECT_EQ(!failed, GetParam().opens);
  if (failed) {
    EXPECT_EQ(parts->contentLibrary().indexBlock(), nullptr);
    EXPECT_TRUE(tablesEmpty(parts->contentLibrary()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // unique names, so labels that differ only in punctuation would
                           // collide. "26 categories" becomes "26_categories".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(ContentFileTest, EveryTruncationOfTheIndexIsRefused) {
  const std::vector<std::uint8_t> full = tools::encodeZsn(smallLibrary());
  const std::size_t indexEnd = zsn::kHeaderSize + 3 * zsn::kCategoryRecordSize +
                               3 * zsn::kSubcategoryRecordSize + 5 * zsn::kSampleRecordSize;
  pointAtContent();
  for (std::size_t size = 0; size < indexEnd; ++size) {
    writeFile(content / "KORVAL-DEMO.zsn",
              std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(size)));
    EXPECT_FALSE(parts->contentLibrary().open(0)) << "size " << size;
    // Ends the loop at the first index that is kept: from then on open would answer true without
    // reading the file, and every later size would fail for that reason alone.
    ASSERT_EQ(parts->contentLibrary().indexBlock(), nullptr);
  }
}

}  // namespace
}  // namespace korval::test
