// Pad assignment: writing pad records and parameter defaults, and taking
// and dropping the pads' cache references.
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

// Starts each test with smallLibrary open. The tests check pad records and reference counts side
// by side, because a pad that names a sample must be matched by one reference in the cache, taken
// by the pad operation or by its caller.
class PadAssignmentTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    ASSERT_TRUE(openLibrary(smallLibrary()));
    parts->contentLocator().markFound();
  }
  const PadSource& pad(int p) { return parts->program().pads[p]; }
  float& parameter(int p, SlotParameter s) {
    return parts->program().parameters[parameterIndex(p, s)];
  }
  static std::array<int, 3> ref(const PadSource& source) {
    return {source.sampleRef.category, source.sampleRef.subcategory, source.sampleRef.sample};
  }
  // Counts references, not entries: one sample shared by two pads adds 2 here but only 1 to
  // usedEntries.
  int referencesHeld() const {
    int n = 0;
    for (const SampleEntry& e : parts->sampleCache().entries()) n += e.refCount;
    return n;
  }
};

TEST_F(PadAssignmentTest, AssignWritesTheSampleAndTheDefaults) {
  parameter(30, Volume) = 0.1f;
  parameter(30, Output) = 0.75f;
  PadSource& source = parts->program().pads[30];
  source.semitones = 5;
  source.spare0 = 7;
  parts->pads().assignSample(30, 1, 0, 1);
  EXPECT_EQ(ref(pad(30)), (std::array<int, 3>{1, 0, 1}));
  EXPECT_FLOAT_EQ(pad(30).tempo, 125.0f);
  EXPECT_EQ(pad(30).semitones, 0);
  EXPECT_EQ(pad(30).stretchMode, 1);
  EXPECT_EQ(pad(30).formants, 0);
  EXPECT_EQ(pad(30).spare0, 7);  // spare bytes are not touched
  EXPECT_FLOAT_EQ(parameter(30, Volume), 0.8f);
  EXPECT_FLOAT_EQ(parameter(30, End), 1.0f);
  EXPECT_FLOAT_EQ(parameter(30, Quantize), kDefaultQuantize);
  EXPECT_FLOAT_EQ(parameter(30, Output), 0.75f);  // Output keeps its value

  // Three times -1 is accepted as clearing the pad: each byte becomes 255 and the tempo 120. A
  // lone negative number is skipped instead, as the negative_sample case below shows.
  parts->pads().assignSample(30, -1, -1, -1);
  EXPECT_EQ(ref(pad(30)), (std::array<int, 3>{255, 255, 255}));
  EXPECT_FLOAT_EQ(pad(30).tempo, 120.0f);
  EXPECT_EQ(referencesHeld(), 0);  // assignSample neither acquires nor releases
  EXPECT_FALSE(parts->processGuard().held());
}

// What the voices do when asked (the held ones of the pad stop, releasing
// ones play out) is the voice pool's, in its own tests.
TEST_F(PadAssignmentTest, AssignSilencesHeldVoicesOfThePadOnly) {
  parts->voices().pads.clear();
  parts->pads().assignSample(30, -1, -1, -1);
  EXPECT_EQ(parts->voices().pads, std::vector<std::int32_t>{30});
  EXPECT_TRUE(parts->voices().entries.empty());
}

struct BadAssignment {
  const char* name;
  int pad, category, subcategory, sample;
  bool reported;
};

class BadAssignmentTest : public PadAssignmentTest,
                          public ::testing::WithParamInterface<BadAssignment> {};

TEST_P(BadAssignmentTest, SkipsTheAssignment) {
  const BadAssignment& c = GetParam();
  const ProgramData before = parts->program();
  parts->pads().assignSample(c.pad, c.category, c.subcategory, c.sample);
  // Comparing raw bytes works because 32 + 720 * 4 + 48 * 24 = 4064 leaves no padding in the
  // record. A NaN parameter would also match its copy this way, which a float comparison would
  // deny.
  EXPECT_EQ(std::memcmp(&before, &parts->program(), sizeof(ProgramData)), 0);
  EXPECT_EQ(messages.shown.size(), c.reported ? 1u : 0u);
  if (c.reported) {
    EXPECT_EQ(messages.shown[0].caption, "error");
    char text[128];
    std::snprintf(text, sizeof(text), "index: %d, Category: %d, SubCategory: %d, Sample: %d", c.pad,
                  c.category, c.subcategory, c.sample);
    EXPECT_EQ(messages.shown[0].text, text);
  }
}

// Numbers above the upper limits are reported. The sample limit of that check is 48, not the 24 a
// subcategory can hold: 48 brings the message, while 24 and 47 pass, find no record and are
// skipped in silence, as negative numbers are.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAssignmentTest,
    ::testing::Values(BadAssignment{"pad_48", 48, 0, 0, 0, true},
                      BadAssignment{"category_25", 0, 25, 0, 0, true},
                      BadAssignment{"subcategory_64", 0, 0, 64, 0, true},
                      BadAssignment{"sample_48", 0, 0, 0, 48, true},
                      BadAssignment{"sample_24_passes_the_check", 0, 0, 0, 24, false},
                      BadAssignment{"sample_47_passes_the_check", 0, 0, 0, 47, false},
                      BadAssignment{"no_such_record", 0, 0, 0, 5, false},
                      BadAssignment{"empty_category_slot", 0, 7, 0, 0, false},
                      BadAssignment{"negative_pad", -3, 0, 0, 0, false},
                      BadAssignment{"negative_sample", 0, 0, 0, -2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PadAssignmentTest, LoadSubcategoryFillsThePreviewPads) {
  parts->pads().loadSubcategory(1, 0);
  EXPECT_EQ(parts->pads().browsedCategory(), 1);
  EXPECT_EQ(parts->pads().browsedSubcategory(), 0);
  // Subcategory (1, 0) has three samples, so pads 0 to 2 get one each and the other 21 preview
  // pads are emptied.
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(ref(pad(p)), (std::array<int, 3>{1, 0, p}));
    const SampleEntry* e = parts->sampleCache().find(pad(p));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->data, nullptr);
  }
  for (int p = 3; p < kPreviewPadCount; ++p) EXPECT_EQ(pad(p).sampleRef.category, kNoSample);
  EXPECT_EQ(referencesHeld(), 3);

  // Another subcategory releases the old samples first.
  parts->pads().loadSubcategory(0, 0);
  EXPECT_EQ(referencesHeld(), 2);
  EXPECT_EQ(usedEntries(), 2);
}

TEST_F(PadAssignmentTest, LoadSubcategoryOfAMissingCategoryClearsAndKeepsTheBrowsedNames) {
  parts->pads().loadSubcategory(1, 0);
  // Category 9 has no record: the preview is emptied but the browsed pair stays. Further down,
  // subcategory 63 of an existing category is remembered as browsed although it loads nothing.
  parts->pads().loadSubcategory(9, 0);
  EXPECT_EQ(parts->pads().browsedCategory(), 1);
  EXPECT_EQ(parts->pads().browsedSubcategory(), 0);
  for (int p = 0; p < kPreviewPadCount; ++p) EXPECT_EQ(pad(p).sampleRef.category, kNoSample);
  EXPECT_EQ(referencesHeld(), 0);
  parts->pads().loadSubcategory(-1, 0);
  parts->pads().loadSubcategory(1, 63);  // category exists, subcategory does not
  EXPECT_EQ(parts->pads().browsedSubcategory(), 63);
  EXPECT_EQ(referencesHeld(), 0);
}

TEST_F(PadAssignmentTest, SelectFirstSubcategoryTakesTheFirstNameIgnoringCase) {
  // File order would give "beta", category 0. The call also loads what it picks, hence the sample
  // expected on pad 0.
  parts->pads().selectFirstSubcategory();
  EXPECT_EQ(parts->pads().browsedCategory(), 1);  // "Alpha" before "beta" and "gamma"
  EXPECT_EQ(ref(pad(0)), (std::array<int, 3>{1, 0, 0}));
}

// Uses the base fixture because PadAssignmentTest opens a library in SetUp. Pad 5 gets its record
// by hand, with no cache reference behind it, so that there is something to clear.
TEST_F(ContentTest, SelectFirstSubcategoryWithTheLibraryClosedClearsThePreview) {
  parts->program().pads[5].sampleRef = {0, 0, 0};
  parts->pads().selectFirstSubcategory();
  EXPECT_EQ(parts->program().pads[5].sampleRef.category, kNoSample);
  EXPECT_EQ(parts->pads().browsedCategory(), 0);
}

TEST_F(PadAssignmentTest, KitPadsFromPreviewShareTheEntry) {
  parts->pads().loadSubcategory(1, 0);
  parameter(1, Volume) = 0.3f;
  // The pad is named by its note: 36 + 24 = 60 means pad 24, the first kit pad. Volume 0.3 differs
  // from the default 0.8, so finding it there proves that the parameters are copied, not reset.
  parts->pads().assignPadFromPreview(kFirstPadNote + 24, 1);
  EXPECT_EQ(std::memcmp(&pad(24), &pad(1), sizeof(PadSource)), 0);
  EXPECT_FLOAT_EQ(parameter(24, Volume), 0.3f);
  const SampleEntry* shared = parts->sampleCache().find(pad(1));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->refCount, 2);

  // Replacing the kit pad's sample drops its reference.
  parts->pads().assignPadFromLibrary(kFirstPadNote + 24, 0, 0, 0);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(ref(pad(24)), (std::array<int, 3>{0, 0, 0}));
  EXPECT_NE(parts->sampleCache().find(pad(24)), nullptr);

  // A bad library sample leaves the kit pad cleared, its old sample released.
  parts->pads().assignPadFromLibrary(kFirstPadNote + 24, 0, 0, 9);
  EXPECT_EQ(pad(24).sampleRef.category, kNoSample);
  EXPECT_EQ(referencesHeld(), 3);

  parts->pads().clearKitPads();
  EXPECT_EQ(referencesHeld(), 3);
  parts->pads().assignPadFromPreview(kFirstPadNote + 30, 0);
  parts->pads().assignPadFromPreview(kFirstPadNote + 31, 0);
  // One reference is for preview pad 0 and one each for kit pads 30 and 31; clearing the kit gives
  // back two.
  EXPECT_EQ(parts->sampleCache().find(pad(0))->refCount, 3);
  parts->pads().clearKitPads();
  EXPECT_EQ(parts->sampleCache().find(pad(0))->refCount, 1);
  EXPECT_FALSE(parts->processGuard().held());
}

TEST_F(PadAssignmentTest, CopyPadStopsTheDestinationsVoices) {
  parts->pads().loadSubcategory(1, 0);
  parts->pads().assignPadFromPreview(kFirstPadNote + 40, 2);
  const SampleEntry* e = parts->sampleCache().find(pad(40));
  // Must be a copy: copyPad overwrites the record of pad 40, and the release below needs the old
  // bytes to find its entry.
  const PadSource old = pad(40);
  parts->pads().copyPad(0, 40);
  EXPECT_TRUE(parts->voices().stopped(e)) << "every voice of the old record, releasing too";
  // copyPad hands no references over; its callers balance them.
  parts->sampleCache().release(old);
  // Pad 40 now holds the record of pad 0 and needs a reference of its own on that entry, or the
  // counts would no longer match the pads.
  parts->sampleCache().acquire(pad(40));
  EXPECT_EQ(ref(pad(40)), (std::array<int, 3>{1, 0, 0}));
}

TEST_F(PadAssignmentTest, SubcategoryBeyondTwentyFourSamplesNeverPassesThePreviewPads) {
  // The reader refuses such files, so put the count into the open index.
  auto* sub = const_cast<SubcategoryRecord*>(parts->contentLibrary().subcategory(1, 0));
  // The count now says 40 while the tables hold three samples. A loop that went by the count alone
  // would run on into pads 24 to 39, which belong to the kit.
  sub->sampleCount = 40;
  parts->pads().loadSubcategory(1, 0);
  EXPECT_EQ(pad(kFirstKitPad).sampleRef.category, kNoSample);
  EXPECT_EQ(referencesHeld(), 3);  // only the samples the tables hold
}

}  // namespace
}  // namespace korval::test
