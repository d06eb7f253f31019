// The program record as the host's chunk: getChunk hands out the record,
// setChunk copies it and releases and loads the pads whose record changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/content_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

// An engine linked directly, resumed with the fixture library open: the
// preview pads hold Bass/Sub (first in name order), the kit pads are clear.
class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is made here and not with the members, so the library fixture is already in place
    // when it starts.
    engine = std::make_unique<PlayerEngine>(&testHostCallback);
    engine->resume();
    ASSERT_TRUE(engine->instrument().libraryOpen());
  }

  int entriesInUse() const {
    int n = 0;
    // An entry counts once however many pads share it, so this can be lower than the number of
    // filled pads.
    for (int i = 0; i < kCacheEntryCount; ++i) n += engine->instrument().cacheEntry(i).refCount > 0;
    return n;
  }
  const SampleEntry* entryOf(int pad) { return engine->instrument().padEntry(pad); }

  // Plays note 60 for one block, so that a voice sounds on kit pad 24.
  void play(int note) {
    // The note is sent before rendering, so it falls into the block that follows. Note 60 belongs
    // to pad 24 and each higher note to the next pad.
    sendNote(note);
    std::vector<float> buffers(8 * 256, 0.0f);
    float* outputs[8];
    // One flat buffer holds the eight outputs one after another, 256 frames each, so output 3
    // starts at 768.
    for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 256];
    engine->processReplacing(nullptr, outputs, 256);
  }
  void sendNote(int note) { sendMidiTo(*engine, {{0, 0x90, note, 100}}); }
  int soundingVoices() const {
    int n = 0;
    // Any state other than Idle counts as sounding.
    for (int i = 0; i < kVoiceCount; ++i)
      n += engine->instrument().voice(i).state != VoiceState::Idle;
    return n;
  }

  // Declared before the engine, so the engine is destroyed first, while the library's files still
  // exist.
  ProgramLibrary library;
  std::unique_ptr<PlayerEngine> engine;
};

TEST_F(ChunkTest, GetChunkHandsOutTheRecordItselfAndSetChunkWithItChangesNothing) {
  engine->instrument().assignPadFromLibrary(60, 0, 0, 0);
  engine->setParameter(parameterIndex(24, Volume), 0.25f);
  void* data = nullptr;
  ASSERT_EQ(engine->getChunk(&data, false), 4064);
  // The pointer leads to the live record and not to a copy, so it shows later changes too. The
  // preset flag makes no difference to it.
  EXPECT_EQ(data, &engine->instrument().state());
  void* preset = nullptr;
  EXPECT_EQ(engine->getChunk(&preset, true), 4064);
  EXPECT_EQ(preset, data);

  const ProgramData before = engine->instrument().state();
  // The copy lies at another address with equal bytes, so this call tests the comparison of
  // contents. The call further down passes the record's own pointer, where source and destination
  // are the same memory.
  const ProgramData copy = before;
  EXPECT_EQ(engine->setChunk(const_cast<ProgramData*>(&copy), 4064, false), 4064);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  ASSERT_NE(entryOf(24), nullptr);
  EXPECT_NE(entryOf(24)->data, nullptr);

  // A host that hands back the very pointer getChunk gave it.
  EXPECT_EQ(engine->setChunk(data, 4064, true), 4064);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  EXPECT_EQ(entriesInUse(), 2) << "preview pad 0 and kit pad 24";
}

TEST_F(ChunkTest, AThirtyTwoByteChunkChangesOnlyTheNameAndKeepsEveryPad) {
  engine->instrument().assignPadFromLibrary(60, 0, 0, 0);
  play(60);
  ASSERT_EQ(soundingVoices(), 1);
  const ProgramData before = engine->instrument().state();
  // The address is kept to show later that the frames were neither released nor loaded again.
  const std::int16_t* frames = entryOf(24)->data;

  char name[32] = "Only the name";
  // A short chunk replaces only the front of the record, and 32 bytes end exactly where the name
  // field does.
  EXPECT_EQ(engine->setChunk(name, 32, false), 32);

  EXPECT_STREQ(engine->instrument().state().name, "Only the name");
  EXPECT_EQ(std::memcmp(engine->instrument().state().parameters, before.parameters,
                        sizeof(before.parameters)),
            0);
  EXPECT_EQ(std::memcmp(engine->instrument().state().pads, before.pads, sizeof(before.pads)), 0);
  EXPECT_EQ(soundingVoices(), 1) << "the pad's record stays, so its voice plays on";
  ASSERT_NE(entryOf(24), nullptr);
  EXPECT_EQ(entryOf(24)->refCount, 1);
  EXPECT_EQ(entryOf(24)->data, frames) << "and its frames stay";
}

TEST_F(ChunkTest, OnlyPadsWhoseRecordChangesAreReleasedAndTheirVoicesStopped) {
  // Pads 24 and 25 get the same sample and share one entry with two references, while pad 26 gets
  // another.
  engine->instrument().assignPadFromLibrary(60, 0, 0, 0);
  engine->instrument().assignPadFromLibrary(61, 0, 0, 0);
  engine->instrument().assignPadFromLibrary(62, 0, 0, 1);
  play(60);
  play(62);
  ASSERT_EQ(soundingVoices(), 2);
  const std::int16_t* shared = entryOf(24)->data;

  // Pad 25 leaves the entry it shares with pad 24; pad 26 gets another tempo.
  ProgramData p = engine->instrument().state();
  p.pads[25] = clearedSource();
  p.pads[26].tempo = 60.0f;
  engine->setChunk(&p, sizeof(p), false);

  EXPECT_EQ(soundingVoices(), 1) << "pad 26's voice is stopped, pad 24's plays on";
  ASSERT_NE(entryOf(24), nullptr);
  EXPECT_EQ(entryOf(24)->data, shared);
  // Two pads held the entry and one has left, so the count falls from 2 to 1 and the frames must
  // stay for pad 24.
  EXPECT_EQ(entryOf(24)->refCount, 1);
  EXPECT_EQ(entryOf(25), nullptr);
  ASSERT_NE(entryOf(26), nullptr);
  // Going from 120 to 60 BPM doubles the length: 2205 * 120 / 60 = 4410 frames.
  EXPECT_EQ(entryOf(26)->length, 2205 * 2) << "prepared to the new tempo";
  EXPECT_EQ(engine->instrument().cachedEntry(sourceOf(0, 0, 1, 120.0f)), nullptr)
      << "the old record's entry is gone";
}

TEST_F(ChunkTest, AChunkOfClearedPadsSilencesEveryPadAndLoadsNothing) {
  engine->instrument().assignPadFromLibrary(60, 0, 0, 0);
  play(60);
  // Starting from the current state leaves the name and the parameters equal, so that the pads are
  // all that changes.
  ProgramData cleared = engine->instrument().state();
  for (PadSource& s : cleared.pads) s = clearedSource();
  engine->setChunk(&cleared, sizeof(cleared), false);
  // None are left at all, so the entry of the preview pads has been released along with that of
  // the kit pad.
  EXPECT_EQ(entriesInUse(), 0);
  for (int i = 0; i < kCacheEntryCount; ++i)
    EXPECT_EQ(engine->instrument().cacheEntry(i).data, nullptr);
  EXPECT_EQ(soundingVoices(), 0);
  // The first count shows that the old voice was stopped, and this second note shows that a
  // cleared pad starts no new one.
  play(60);
  EXPECT_EQ(soundingVoices(), 0);
}

TEST_F(ChunkTest, IdenticalPadRecordsShareOneEntryAndASpareByteMakesAnother) {
  ProgramData p = engine->instrument().state();
  p.pads[24] = p.pads[25] = sourceOf(1, 0, 0, 120.0f);
  p.pads[26] = sourceOf(1, 0, 0, 120.0f);
  // Sample and tempo are equal to those of pads 24 and 25. One differing spare byte is enough for
  // a separate entry, so the whole record is compared and not just the fields with a meaning.
  p.pads[26].spare1[2] = 7;
  engine->setChunk(&p, sizeof(p), false);
  ASSERT_NE(entryOf(24), nullptr);
  EXPECT_EQ(entryOf(24), entryOf(25));
  EXPECT_EQ(entryOf(24)->refCount, 2);
  ASSERT_NE(entryOf(26), nullptr);
  EXPECT_NE(entryOf(26), entryOf(24));
  EXPECT_EQ(entryOf(26)->refCount, 1);
}

TEST_F(ChunkTest, ANameWithoutItsZeroIsReportedWithinTheNameField) {
  ProgramData p = engine->instrument().state();
  // All 32 bytes of the field are filled, so the stored name has no zero of its own to stop a
  // reader.
  std::memset(p.name, 'N', sizeof(p.name));
  engine->setChunk(&p, sizeof(p), false);
  char text[64];
  std::memset(text, '#', sizeof(text));
  engine->getProgramName(text);
  EXPECT_EQ(std::string(text), std::string(31, 'N'));
  // The text takes 31 characters and its zero at index 31, so index 32 must still hold the filler.
  EXPECT_EQ(text[32], '#');
}

TEST_F(ChunkTest, ProgramLoadCountFollowsChunksOnlyWhileTheEditorIsOpen) {
  const ProgramData p = engine->instrument().state();
  // The count is compared with its value at the start, so the test does not depend on what resume
  // did to it.
  const int start = engine->instrument().channel().programLoadCount();
  engine->setChunk(const_cast<ProgramData*>(&p), sizeof(p), false);
  EXPECT_EQ(engine->instrument().channel().programLoadCount(), start);
  engine->instrument().channel().setOpen(true);
  engine->setChunk(const_cast<ProgramData*>(&p), sizeof(p), false);
  EXPECT_EQ(engine->instrument().channel().programLoadCount(), start + 1);
}

TEST_F(ChunkTest, ALongerChunkIsCutAndAnEmptyOneChangesNothing) {
  std::vector<std::uint8_t> longer(6000, 0);
  ProgramData p = engine->instrument().state();
  std::snprintf(p.name, sizeof(p.name), "long");
  std::memcpy(longer.data(), &p, sizeof(p));
  // The bytes past the record differ from everything in it, so reading too far would show in the
  // comparison.
  std::memset(longer.data() + sizeof(p), 0xEE, longer.size() - sizeof(p));
  // The answer is the size that was offered, 6000, and not the 4064 bytes that were used.
  EXPECT_EQ(engine->setChunk(longer.data(), static_cast<vst2::int32>(longer.size()), false), 6000);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), p));

  engine->instrument().assignPadFromLibrary(60, 0, 0, 0);
  play(60);
  const ProgramData before = engine->instrument().state();
  // The buffer still holds a record in which pad 24 is clear. If any of it were taken despite the
  // size of 0, the pad could lose its sample and its voice.
  engine->setChunk(longer.data(), 0, false);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  EXPECT_EQ(soundingVoices(), 1) << "nothing changed, so the voice plays on";
  EXPECT_NE(entryOf(24)->data, nullptr);
}

// ---- through the plug-in's entry point ----

struct NameCase {
  // Used as the test's name, so it may hold only letters and digits and has to be unique.
  const char* label;
  std::string stored;  // up to 32 bytes, not necessarily terminated
  std::string reported;
};

class ProgramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, IsReportedWithHyphensForColonsAndNeverOverruns) {
  ProgramLibrary library;
  HostedPlugin plugin;
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ProgramData p = plugin.chunk();
  // Zeroing first ends every name shorter than the field. A stored name of 32 bytes fills it and
  // leaves no zero.
  std::memset(p.name, 0, sizeof(p.name));
  std::memcpy(p.name, GetParam().stored.data(),
              std::min<std::size_t>(32, GetParam().stored.size()));
  plugin.setChunk(&p, sizeof(p));

  char text[64];
  std::memset(text, '#', sizeof(text));
  plugin.host.dispatch(vst2::effGetProgramName, 0, 0, text);
  EXPECT_EQ(std::string(text), GetParam().reported);
  // Index 24 is the first byte past the host's buffer, so a reported name has at most 23
  // characters and a zero.
  EXPECT_EQ(text[24], '#') << "wrote past the host's 24 bytes";
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(plugin.host.dispatch(vst2::effGetProgramNameIndexed, 0, 0, text), 1);
  EXPECT_EQ(std::string(text), GetParam().reported);
  // There is a single program, so index 1 is already out of range.
  EXPECT_EQ(plugin.host.dispatch(vst2::effGetProgramNameIndexed, 1, 0, text), 0);

  const ProgramData back = plugin.chunk();
  // The hyphens appear only in the text handed to the host, and the stored bytes stay as they were
  // sent.
  EXPECT_EQ(std::memcmp(back.name, p.name, sizeof(p.name)), 0) << "the record keeps the colon";
}

// The case of 32 letters is reported with 23 here, although the engine called directly gives 31:
// the layer between it and the host cuts the text again to 24 bytes with the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramName,
    ::testing::Values(NameCase{"Plain", "Funk kit", "Funk kit"},
                      NameCase{"Colons", "Kit: 1:2", "Kit- 1-2"},
                      // The host layer gives hosts at most the 24 bytes every host provides.
                      NameCase{"NoTerminatingZero", std::string(32, 'N'), std::string(23, 'N')},
                      NameCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgramNameSet, KeepsThirtyOneCharactersAndTheZero) {
  ProgramLibrary library;
  HostedPlugin plugin;
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  // Forty characters are more than the field of 32 bytes can take, so nine are lost and the last
  // byte stays zero.
  std::string longName(40, 'x');
  plugin.host.dispatch(vst2::effSetProgramName, 0, 0, longName.data());
  const ProgramData p = plugin.chunk();
  EXPECT_EQ(std::string(p.name), std::string(31, 'x'));
}

TEST(ChunkBoundary, RoundTripsThroughTheDispatcher) {
  ProgramLibrary library;
  HostedPlugin plugin;
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ProgramData p = plugin.chunk();
  std::snprintf(p.name, sizeof(p.name), "round trip");
  // A pad and a parameter are changed along with the name, so each part of the record has
  // something to carry across.
  p.pads[24] = sourceOf(1, 0, 1, 120.0f);
  p.parameters[parameterIndex(24, Output)] = 2.0f;
  EXPECT_EQ(plugin.setChunk(&p, sizeof(p)), 4064);
  EXPECT_TRUE(sameBytes(plugin.chunk(), p));
  EXPECT_EQ(plugin.host.dispatch(vst2::effGetChunk, 0, 0, nullptr), 0) << "no pointer, no answer";
  // The size claims a full record, but without data nothing is taken and the answer is 0. The
  // comparison after it shows that the record stayed whole.
  EXPECT_EQ(plugin.setChunk(nullptr, 4064), 0);
  EXPECT_TRUE(sameBytes(plugin.chunk(), p));
}

// A chunk that ends inside a parameter's value takes the bytes it brings
// and keeps the rest of that value: the values before it come whole from
// the chunk, those after it stay as they were.
TEST(ChunkBoundary, AChunkEndingInsideAValueKeepsTheValuesRemainingBytes) {
  ProgramLibrary library;
  // Values are compared as bits, because one pieced together from two floats need not be a
  // meaningful number.
  auto bitsOf = [](float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
  };
  const int index = parameterIndex(24, Volume);
  // Four different bytes, so the result shows exactly which of them arrived.
  const std::uint32_t incoming = 0x11223344u;
  for (const int cut : {1, 2, 3}) {
    SCOPED_TRACE(cut);
    HostedPlugin plugin;
    ASSERT_TRUE(plugin.loaded) << plugin.host.error();
    const ProgramData before = plugin.chunk();
    ProgramData p = before;
    p.parameters[index - 1] = 0.125f;
    std::memcpy(&p.parameters[index], &incoming, 4);
    // This value lies behind the cut and must not arrive. The one before the volume lies ahead of
    // it and must arrive whole.
    p.parameters[index + 1] = 0.5f;
    // The volume of pad 24 is parameter 24 * 15 + 3 = 363, so the chunk ends 363 * 4 = 1452 bytes
    // plus the cut into the parameters.
    const auto size =
        static_cast<vst2::intptr>(offsetof(ProgramData, parameters) + sizeof(float) * index + cut);
    EXPECT_EQ(plugin.setChunk(&p, size), size);
    const ProgramData after = plugin.chunk();
    // The bytes that come first in memory are the low ones on a little-endian machine. With a cut
    // of 2 the mask is 0xFFFF, so 0x3344 from the chunk joins the upper half of the old value: the
    // default 0.8, 0x3F4CCCCD, becomes 0x3F4C3344.
    const std::uint32_t low = (1u << (8 * cut)) - 1;
    EXPECT_EQ(bitsOf(after.parameters[index]),
              (incoming & low) | (bitsOf(before.parameters[index]) & ~low));
    EXPECT_EQ(after.parameters[index - 1], 0.125f);
    EXPECT_EQ(bitsOf(after.parameters[index + 1]), bitsOf(before.parameters[index + 1]));
  }
}

// A chunk that names a sample while the library cannot be opened leaves
// the pad without frames; the same chunk, once the library is open, loads
// the sample and the pad plays.
TEST(ChunkBeforeTheLibrary, APadLeftWithoutFramesIsLoadedByTheNextChunk) {
  ProgramLibrary library;
  ScriptedMessages messages;
  ScriptedDialog dialog;  // the search's question is cancelled
  const std::string file = library.contentFolder() + "/KORVAL-DEMO.zsn";
  // The file is moved away before the engine exists, so no step of its start can find the library.
  std::filesystem::rename(file, file + ".away");
  auto engine = std::make_unique<PlayerEngine>(&testHostCallback);
  ProgramData p = engine->instrument().state();
  p.pads[24] = sourceOf(0, 0, 0, 120.0f);
  engine->setChunk(&p, sizeof(p), false);
  ASSERT_FALSE(engine->instrument().libraryOpen());
  const SampleEntry* entry = engine->instrument().padEntry(24);
  // Either outcome will do, no entry or one without frames, as long as the pad has nothing to
  // play.
  ASSERT_TRUE(entry == nullptr || entry->data == nullptr);

  std::filesystem::rename(file + ".away", file);
  ASSERT_TRUE(engine->instrument().useContentFolder((library.contentFolder() + "/").c_str()));
  // The record is the same as before, so comparing records alone would find nothing to do. The pad
  // has to be loaded because its frames are missing.
  engine->setChunk(&p, sizeof(p), false);
  entry = engine->instrument().padEntry(24);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->data, nullptr);
  sendMidiTo(*engine, {{0, 0x90, 60, 100}});
  std::vector<float> buffers(8 * 256, 0.0f);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 256];
  engine->processReplacing(nullptr, outputs, 256);
  float peak = 0.0f;
  // The peak is taken over all eight outputs, so the check does not depend on where the pad is
  // routed.
  for (float v : buffers) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.0f) << "the pad plays";
}

}  // namespace
}  // namespace korval::test
