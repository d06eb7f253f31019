// The sample cache: sharing by pad record, loading, unmasking, damaged
// records and the preparation's frame layout.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "content/zsn_format.h"
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

class SampleCacheTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    ASSERT_TRUE(openLibrary(smallLibrary()));
  }
  PadSource keyOf(std::uint8_t c, std::uint8_t s, std::uint8_t i) {
    PadSource key{};
    key.sampleRef = {c, s, i};
    key.tempo = parts->contentLibrary().find(key.sampleRef)->tempo;
    key.stretchMode = 1;
    return key;
  }
  // Whether the cache had the voices playing the entry stopped.
  bool voicesStopped(const SampleEntry* entry) const { return parts->voices().stopped(entry); }
};

TEST_F(SampleCacheTest, LoadsFramesWithGuardWords) {
  for (bool masked : {false, true}) {
    // b1 is stereo and plain, a1 stereo and masked: both read back the same.
    const PadSource key = masked ? keyOf(1, 0, 1) : keyOf(0, 0, 1);
    const SampleEntry* e = parts->sampleCache().acquire(key);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->data, nullptr);
    EXPECT_EQ(e->refCount, 1);
    EXPECT_TRUE(e->stereo());
    const std::int32_t n = e->length;
    EXPECT_EQ(n, masked ? 20 : 30);
    EXPECT_EQ(e->lengthFloat, static_cast<float>(n));
    for (int c = 0; c < 2; ++c) {
      const std::int16_t* ch = e->data + c * e->channelStride();
      for (int i = 0; i < n; ++i) ASSERT_EQ(ch[i], (c + 1) * 100 + i) << masked;
      EXPECT_EQ(ch[-1], ch[n - 1]);
      EXPECT_EQ(ch[n], ch[0]);
      EXPECT_EQ(ch[n + 1], ch[1]);
    }
    parts->sampleCache().release(key);
  }
}

TEST_F(SampleCacheTest, IdenticalRecordsShareOneEntry) {
  const PadSource key = keyOf(0, 0, 0);
  const SampleEntry* a = parts->sampleCache().acquire(key);
  const SampleEntry* b = parts->sampleCache().acquire(key);
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(usedEntries(), 1);

  parts->sampleCache().release(key);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_NE(a->data, nullptr);
  EXPECT_FALSE(voicesStopped(a)) << "a voice playing the entry plays on";

  parts->sampleCache().release(key);
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_TRUE(voicesStopped(a)) << "the voices playing the entry are stopped";
  EXPECT_EQ(parts->sampleCache().find(key), nullptr);
  EXPECT_FALSE(parts->processGuard().held());
}

TEST_F(SampleCacheTest, DifferentRecordsUseEntriesOfTheirOwn) {
  struct Case {
    const char* name;
    void (*change)(PadSource&);
  };
  const Case cases[] = {
      {"tempo", [](PadSource& k) { k.tempo += 1.0f; }},
      {"spare byte", [](PadSource& k) { k.spare0 = 1; }},
      {"trailing spare", [](PadSource& k) { k.spare1[2] = 9; }},
      {"mode", [](PadSource& k) { k.stretchMode = 3; }},
  };
  for (const Case& c : cases) {
    const PadSource key = keyOf(0, 0, 0);
    PadSource other = key;
    c.change(other);
    const SampleEntry* a = parts->sampleCache().acquire(key);
    const SampleEntry* b = parts->sampleCache().acquire(other);
    EXPECT_NE(a, b) << c.name;
    EXPECT_EQ(usedEntries(), 2) << c.name;
    parts->sampleCache().release(key);
    parts->sampleCache().release(other);
    EXPECT_EQ(usedEntries(), 0) << c.name;
  }
}

TEST_F(SampleCacheTest, RefsWithNoneOrNoRecordAcquireNothingReadable) {
  const PadSource key = keyOf(0, 0, 0);
  for (int byte = 0; byte < 3; ++byte) {
    PadSource none = key;
    reinterpret_cast<std::uint8_t*>(&none.sampleRef)[byte] = kNoSample;
    EXPECT_EQ(parts->sampleCache().acquire(none), nullptr) << byte;
  }
  EXPECT_EQ(usedEntries(), 0);
  // No such record: the pad holds an entry without frames.
  PadSource missing = key;
  missing.sampleRef = {0, 0, 20};
  const SampleEntry* e = parts->sampleCache().acquire(missing);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data, nullptr);
  EXPECT_EQ(e->refCount, 1);
  // Release looks at the category byte only.
  PadSource noCategory = missing;
  noCategory.sampleRef.category = kNoSample;
  parts->sampleCache().release(noCategory);
  EXPECT_EQ(e->refCount, 1);
  parts->sampleCache().release(missing);
  EXPECT_EQ(e->refCount, 0);
}

TEST_F(SampleCacheTest, AllEntriesInUseAnswersNone) {
  PadSource key = keyOf(0, 0, 0);
  for (int i = 0; i < kCacheEntryCount; ++i) {
    key.spare1[0] = static_cast<std::uint8_t>(i);
    ASSERT_NE(parts->sampleCache().acquire(key), nullptr);
  }
  key.spare1[0] = 200;
  EXPECT_EQ(parts->sampleCache().acquire(key), nullptr);
  for (int i = 0; i < kCacheEntryCount; ++i) {
    key.spare1[0] = static_cast<std::uint8_t>(i);
    parts->sampleCache().release(key);
  }
  EXPECT_EQ(usedEntries(), 0);
}

// Sample records that point outside the file or overflow the block size:
// the pad stays silent, nothing is read outside the file or the block.
struct DamageCase {
  const char* name;
  std::size_t field;  // offset within the sample record
  std::int32_t value;
};

class DamagedRecordTest : public ContentTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedRecordTest, LeavesTheEntryWithoutFrames) {
  std::vector<std::uint8_t> bytes = tools::encodeZsn(smallLibrary());
  const std::size_t firstSample =
      zsn::kHeaderSize + 3 * zsn::kCategoryRecordSize + 3 * zsn::kSubcategoryRecordSize;
  std::int32_t value = GetParam().value;
  if (value == -100) value = static_cast<std::int32_t>(bytes.size()) - 10;  // runs past the end
  putInt32(bytes, firstSample + GetParam().field, value);
  writeFile(content / "KORVAL-DEMO.zsn", bytes);
  pointAtContent();
  ASSERT_TRUE(parts->contentLibrary().open(0));
  parts->pads().loadSubcategory(0, 0);
  const SampleEntry* damaged = parts->sampleCache().find(parts->program().pads[0]);
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(damaged->data, nullptr);
  EXPECT_EQ(damaged->refCount, 1);
  // Its neighbour in the subcategory still loads.
  const SampleEntry* neighbour = parts->sampleCache().find(parts->program().pads[1]);
  ASSERT_NE(neighbour, nullptr);
  EXPECT_NE(neighbour->data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecordTest,
                         ::testing::Values(DamageCase{"offset_beyond_file", 52, 0x7fff0000},
                                           DamageCase{"data_runs_past_the_end", 52, -100},
                                           DamageCase{"negative_offset", 52, -8},
                                           DamageCase{"length_overflows_block", 32, 0x7ffffffe},
                                           DamageCase{"length_beyond_file", 32, 1000000},
                                           DamageCase{"negative_length", 32, -5},
                                           DamageCase{"zero_length", 32, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentTest, LibraryClosedLoadsNoFrames) {
  PadSource key{};
  key.sampleRef = {0, 0, 0};
  key.tempo = 120.0f;
  const SampleEntry* e = parts->sampleCache().acquire(key);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data, nullptr);
  EXPECT_EQ(e->refCount, 1);
}

TEST_F(ContentTest, PreparedAtHalfTheDurationKeepsTheGuardWords) {
  tools::ZsnLibrary lib;
  tools::ZsnSample s;
  s.name = "tone";
  s.tempo = 60.0f;
  s.stereo = true;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 88200; ++i)
      s.frames.push_back(static_cast<std::int16_t>(
          8000 * std::sin(2 * 3.14159265 * (c ? 330.0 : 220.0) * i / 44100.0)));
  lib.categories.push_back({"c", {{"s", {s}}}});
  ASSERT_TRUE(openLibrary(lib));
  // Pad at twice the sample's tempo: the loop lasts half as long.
  PadSource key{};
  key.sampleRef = {0, 0, 0};
  key.tempo = 120.0f;
  key.stretchMode = 1;
  const SampleEntry* e = parts->sampleCache().acquire(key);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->data, nullptr);
  EXPECT_EQ(e->length, 44100);
  EXPECT_EQ(e->lengthFloat, 44100.0f);
  for (int c = 0; c < 2; ++c) {
    const std::int16_t* ch = e->data + c * e->channelStride();
    EXPECT_EQ(ch[-1], ch[44099]);
    EXPECT_EQ(ch[44100], ch[0]);
    EXPECT_EQ(ch[44101], ch[1]);
  }
  EXPECT_FALSE(parts->processGuard().held());
  parts->sampleCache().release(key);
}

// A content file replaced while the instance holds its index: by a library
// of another size; rewritten in place at a later time; rewritten in place
// within the same second; or another file put in its place with the very
// same size and time. Its samples are refused (the pad's entry has no
// frames) with one message, rather than read at the offsets of the old
// index.
TEST_F(SampleCacheTest, AContentFileReplacedSinceItsIndexWasReadIsRefused) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  enum class Replacement { kOtherSize, kLaterTime, kSameSecond, kOtherFileSameTime };
  struct Case {
    const char* label;
    Replacement how;
  };
  const Case cases[] = {
    {"another size", Replacement::kOtherSize},
    {"same size, later time", Replacement::kLaterTime},
    {"another file of the same size and time", Replacement::kOtherFileSameTime},
#if !defined(_WIN32)
    // The C runtime of Windows sets a file's time to the second only.
    {"same size, same second", Replacement::kSameSecond},
#endif
  };
  const std::string file = content / "KORVAL-DEMO.zsn";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    parts = std::make_unique<ContentParts>();
    messages.shown.clear();
    writeLibrary(smallLibrary());
    // A whole second and a tenth: the replacements below stay within it.
    const fs::file_time_type second =
        std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file));
    fs::last_write_time(file, second + 100ms);
    pointAtContent();
    ASSERT_TRUE(parts->contentLibrary().open(0));
    const SampleEntry* before = parts->sampleCache().acquire(keyOf(1, 0, 0));
    ASSERT_TRUE(before && before->data);

    const std::uintmax_t oldSize = fs::file_size(file);
    tools::ZsnLibrary replaced = smallLibrary();
    if (c.how == Replacement::kOtherSize)
      replaced.categories[1].subcategories[0].samples[1].frames.resize(7);
    for (std::int16_t& frame : replaced.categories[1].subcategories[0].samples[2].frames)
      frame = static_cast<std::int16_t>(-frame);
    const std::vector<std::uint8_t> bytes = tools::encodeZsn(replaced);
    if (c.how == Replacement::kOtherFileSameTime) {
      writeFile(content / "new.zsn", bytes);
      fs::last_write_time(content / "new.zsn", second + 100ms);
      fs::rename(content / "new.zsn", file);
    } else {
      writeFile(file, bytes);
      fs::last_write_time(file, c.how == Replacement::kLaterTime    ? second + 10s
                                : c.how == Replacement::kSameSecond ? second + 600ms
                                                                    : fs::last_write_time(file));
    }
    ASSERT_EQ(fs::file_size(file) == oldSize, c.how != Replacement::kOtherSize);
    for (const std::uint8_t sample : {1, 2}) {
      const SampleEntry* after = parts->sampleCache().acquire(keyOf(1, 0, sample));
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->data, nullptr) << int{sample};
    }
    ASSERT_EQ(messages.shown.size(), 1u) << "one message for the file, not one per sample";
    EXPECT_NE(messages.shown[0].text.find("has changed"), std::string::npos);
    EXPECT_NE(before->data, nullptr) << "frames read before the change stay";
  }
}

}  // namespace
}  // namespace korval::test
