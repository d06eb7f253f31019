// Program files: the .fxp layout as written and read, the ending rule, the
// identifier check, and the load and save commands through a scripted host
// file selector.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "instrument/program_files.h"
#include "tests/support/content_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What the scripted host's file selector saw and answers.
struct SelectorScript {
  bool offer = true;
  std::string answer;  // empty: the user cancels
  int calls = 0;
  vst2::int32 command = -1;
  std::string title;
  int types = -1;
  std::string typeName, macType, dosType, unixType;
};
SelectorScript* script = nullptr;

vst2::intptr selectorHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void* ptr,
                          float) {
  switch (opcode) {
    case vst2::audioMasterVersion:
      return 2400;
    case vst2::audioMasterCanDo:
      return script && script->offer && ptr &&
             std::strcmp(static_cast<const char*>(ptr), "openFileSelector") == 0;
    case vst2::audioMasterOpenFileSelector: {
      if (!script || !ptr) return 0;
      auto* request = static_cast<vst2::VstFileSelect*>(ptr);
      ++script->calls;
      script->command = request->command;
      script->title = request->title;
      script->types = request->nbFileTypes;
      if (request->nbFileTypes > 0) {
        script->typeName = request->fileTypes[0].name;
        script->macType = request->fileTypes[0].macType;
        script->dosType = request->fileTypes[0].dosType;
        script->unixType = request->fileTypes[0].unixType;
      }
      if (script->answer.empty()) return 0;
      std::snprintf(request->returnPath, static_cast<std::size_t>(request->sizeReturnPath), "%s",
                    script->answer.c_str());
      return 1;
    }
    case vst2::audioMasterCloseFileSelector:
      return 1;
    default:
      return 0;
  }
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &selector;
    engine = std::make_unique<PlayerEngine>(&selectorHost);
    engine->resume();
    ASSERT_TRUE(engine->instrument().libraryOpen());
  }
  void TearDown() override {
    engine.reset();
    script = nullptr;
  }

  void makeKit() {
    engine->instrument().assignPadFromLibrary(60, 1, 0, 0);
    engine->instrument().assignPadFromLibrary(61, 0, 0, 0);
    engine->setParameter(parameterIndex(25, Output), 2.0f);
    engine->setParameter(parameterIndex(24, Volume), 0.5f);
    // Re-prepared to 110 BPM, through a chunk so that the old key is released.
    ProgramData p = engine->instrument().state();
    p.pads[25].tempo = 110.0f;
    engine->setChunk(&p, sizeof(p), false);
    char name[] = "Funk: kit";
    engine->setProgramName(name);
  }
  // Holds note 60 until its voice on pad 24 sustains (the attack is ten
  // ticks at the defaults).
  void startVoice() {
    sendMidiTo(*engine, {{0, 0x90, 60, 100}});
    std::vector<float> buffers(8 * 1024, 0.0f);
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 1024];
    engine->processReplacing(nullptr, outputs, 1024);
    ASSERT_EQ(engine->instrument().voice(started).state, VoiceState::Sustain);
    ASSERT_EQ(engine->instrument().voice(started).sample, engine->instrument().padEntry(24));
  }
  static constexpr int started = 0;

  ProgramLibrary library;
  SelectorScript selector;
  ScriptedMessages messages;
  std::unique_ptr<PlayerEngine> engine;
};

TEST_F(ProgramFileTest, ASavedFileIsTheHeaderOfTheTableAndTheRecord) {
  makeKit();
  const std::string path = library.folder / "kit.fxp";
  ASSERT_TRUE(engine->instrument().saveProgramFile(path.c_str()));
  const std::vector<std::uint8_t> bytes = readAll(path);
  ASSERT_EQ(bytes.size(), 4124u);
  const std::uint8_t header[] = {'C', 'c', 'n', 'K', 0,   0,   0, 0, 'F', 'P', 'C', 'h', 0, 0,
                                 0,   1,   'K', 'R', 'V', 'L', 0, 0, 0,   1,   0,   0,   0, 1};
  EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof(header)), 0);
  char nameField[29] = {};
  std::memcpy(nameField, bytes.data() + 28, 28);
  EXPECT_STREQ(nameField, "Funk- kit") << "the name as getProgramName reports it";
  for (int i = 28 + 9; i < 56; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i)], 0) << i;
  const std::uint8_t size[] = {0x00, 0x00, 0x0F, 0xE0};
  EXPECT_EQ(std::memcmp(bytes.data() + 56, size, 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 60, &engine->instrument().state(), 4064), 0);
}

TEST_F(ProgramFileTest, ANameOfTwentyEightOrMoreFillsTheFieldWithoutAZero) {
  char name[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  engine->setProgramName(name);
  const std::string path = library.folder / "long.fxp";
  ASSERT_TRUE(engine->instrument().saveProgramFile(path.c_str()));
  const std::vector<std::uint8_t> bytes = readAll(path);
  ASSERT_EQ(bytes.size(), 4124u);
  EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 56), "abcdefghijklmnopqrstuvwxyz01");
  EXPECT_EQ(bytes[56], 0x00);
  EXPECT_EQ(bytes[58], 0x0F);
}

struct EndingCase {
  const char* chosen;
  const char* written;
};

class ProgramEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ProgramEnding, IsAppendedUnlessThePathEndsInItInAnyCase) {
  char out[program_file::kPathWithEndingCapacity];
  ASSERT_TRUE(program_file::withProgramEnding(GetParam().chosen, out, sizeof(out)));
  EXPECT_STREQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnding,
                         ::testing::Values(EndingCase{"/tmp/kit.fxp", "/tmp/kit.fxp"},
                                           EndingCase{"/tmp/kit.FXP", "/tmp/kit.FXP"},
                                           EndingCase{"/tmp/kit.fXp", "/tmp/kit.fXp"},
                                           EndingCase{"/tmp/kit", "/tmp/kit.fxp"},
                                           EndingCase{"/tmp/kit.fxp.bak", "/tmp/kit.fxp.bak.fxp"},
                                           EndingCase{"/tmp/kitfxp", "/tmp/kitfxp.fxp"},
                                           EndingCase{".fxp", ".fxp"}, EndingCase{"fxp", "fxp.fxp"},
                                           EndingCase{"a", "a.fxp"}, EndingCase{"", ".fxp"}));

TEST(ProgramEndingLimit, APathThatWouldNotFitIsRefusedNotCut) {
  const std::string chosen(300, 'p');
  char out[program_file::kPathWithEndingCapacity];
  EXPECT_FALSE(program_file::withProgramEnding(chosen.c_str(), out, sizeof(out)));
  EXPECT_STREQ(out, "");
}

TEST_F(ProgramFileTest, TheSaveCommandAsksWithItsTitleAndFilterAndAppendsTheEnding) {
  makeKit();
  selector.answer = library.folder / "chosen";
  engine->instrument().saveProgramCommand();
  EXPECT_EQ(selector.calls, 1);
  EXPECT_EQ(selector.command, vst2::kVstFileSave);
  EXPECT_EQ(selector.title, "Save program");
  EXPECT_EQ(selector.types, 1);
  EXPECT_EQ(selector.typeName, "KORVAL programs");
  EXPECT_EQ(selector.macType, ".fxp");
  EXPECT_EQ(selector.dosType, "fxp");
  EXPECT_EQ(selector.unixType, "fxp");
  EXPECT_EQ(readAll(library.folder / "chosen.fxp").size(), 4124u);
  EXPECT_FALSE(std::filesystem::exists(library.folder / "chosen"));

  selector.answer = library.folder / "upper.FXP";
  engine->instrument().saveProgramCommand();
  EXPECT_EQ(readAll(library.folder / "upper.FXP").size(), 4124u);
  EXPECT_FALSE(std::filesystem::exists(library.folder / "upper.FXP.fxp"));
}

TEST_F(ProgramFileTest, ASavedFileLoadsBackToTheSameRecordAndPads) {
  makeKit();
  selector.answer = library.folder / "kit.fxp";
  engine->instrument().saveProgramCommand();
  const ProgramData saved = engine->instrument().state();

  auto other = std::make_unique<PlayerEngine>(&selectorHost);
  other->resume();
  selector = SelectorScript{};
  selector.answer = library.folder / "kit.fxp";
  other->instrument().loadProgramCommand();
  EXPECT_EQ(selector.command, vst2::kVstFileLoad);
  EXPECT_EQ(selector.title, "Load program");
  EXPECT_EQ(selector.typeName, "KORVAL programs");
  EXPECT_TRUE(sameBytes(other->instrument().state(), saved));
  for (int pad : {24, 25}) {
    const SampleEntry* entry = other->instrument().padEntry(pad);
    ASSERT_NE(entry, nullptr) << pad;
    EXPECT_NE(entry->data, nullptr) << pad;
  }
  // Pad 25 was re-prepared from 120 to 110 BPM: the loaded frames are longer.
  EXPECT_GT(other->instrument().padEntry(25)->length, 4410);
}

TEST_F(ProgramFileTest, ACancelledDialogChangesNothing) {
  makeKit();
  startVoice();
  const ProgramData before = engine->instrument().state();
  selector.answer.clear();
  engine->instrument().loadProgramCommand();
  engine->instrument().saveProgramCommand();
  EXPECT_EQ(selector.calls, 2);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  EXPECT_EQ(engine->instrument().voice(started).state, VoiceState::Sustain);
}

TEST_F(ProgramFileTest, AnotherPluginsFileChangesNothingAndSilencesNothing) {
  makeKit();
  const std::string path = library.folder / "kit.fxp";
  ASSERT_TRUE(engine->instrument().saveProgramFile(path.c_str()));
  std::vector<std::uint8_t> bytes = readAll(path);
  bytes[16] = 'X';  // another identifier
  std::memset(bytes.data() + 60, 0x11, 4064);
  writeAll(path, bytes);

  startVoice();
  const ProgramData before = engine->instrument().state();
  selector.answer = path;
  engine->instrument().loadProgramCommand();
  EXPECT_FALSE(engine->instrument().loadProgramFile(path.c_str()));
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  EXPECT_EQ(engine->instrument().voice(started).state, VoiceState::Sustain);
  EXPECT_FALSE(engine->instrument().loadProgramFile((library.folder / "missing.fxp").c_str()));
}

// The chunk-size field only ever limits the read: a claim of gigabytes
// reads the record. A body shorter than the record, by its claim or by the
// end of the file, is a cut file: refused, and the program stays as it was
// (never part file, part the program before).
struct SizeCase {
  const char* label;
  std::uint32_t claimed;
  std::size_t bodyBytes;  // present in the file
  bool loads;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class ChunkSizeField : public ProgramFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ChunkSizeField, LimitsTheBodyToTheRecordAndACutBodyIsRefused) {
  const SizeCase c = GetParam();
  ProgramData incoming = engine->instrument().state();
  std::snprintf(incoming.name, sizeof(incoming.name), "incoming");
  incoming.parameters[parameterIndex(47, Output)] = 3.0f;
  std::uint8_t header[program_file::kHeaderSize];
  program_file::buildHeader(header, "incoming", static_cast<std::int32_t>(c.claimed));
  std::vector<std::uint8_t> bytes(header, header + sizeof(header));
  const auto* body = reinterpret_cast<const std::uint8_t*>(&incoming);
  bytes.insert(bytes.end(), body, body + c.bodyBytes);
  const std::string path = library.folder / "sized.fxp";
  writeAll(path, bytes);

  const ProgramData before = engine->instrument().state();
  EXPECT_EQ(engine->instrument().loadProgramFile(path.c_str()), c.loads);
  EXPECT_TRUE(sameBytes(engine->instrument().state(), c.loads ? incoming : before));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkSizeField,
                         ::testing::Values(SizeCase{"Exact", 4064, 4064, true},
                                           SizeCase{"ClaimsFourGigabytes", 0xFFFFFFFFu, 4064, true},
                                           SizeCase{"ClaimsMoreThanTheRecord", 100000, 4064, true},
                                           SizeCase{"ClaimsOnlyTheName", 32, 4064, false},
                                           SizeCase{"FileShorterThanItsClaim", 4064, 2000, false},
                                           SizeCase{"NoBody", 4064, 0, false},
                                           SizeCase{"ZeroClaim", 0, 4064, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The Load button refuses what the tool refuses, with one message that
// names the file; the program and the sounding voices stay as they were.
struct LoadRefusal {
  const char* label;
  // Makes what the user chooses at path (from a whole saved program).
  void (*make)(const std::string& path, std::vector<std::uint8_t> saved);
  const char* says;
};

void PrintTo(const LoadRefusal& c, std::ostream* os) { *os << c.label; }

const LoadRefusal kLoadRefusals[] = {
    {"Missing", [](const std::string&, std::vector<std::uint8_t>) {}, "cannot open"},
    {"Empty", [](const std::string& path, std::vector<std::uint8_t>) { writeAll(path, {}); },
     "is not a program file"},
    {"Folder",
     [](const std::string& path, std::vector<std::uint8_t>) {
       std::filesystem::create_directory(path);
     },
     "it is a folder"},
    {"AnotherPlugins",
     [](const std::string& path, std::vector<std::uint8_t> saved) {
       saved[16] = 'X';
       writeAll(path, saved);
     },
     "another plug-in's identifier"},
    {"ForeignMagic",
     [](const std::string& path, std::vector<std::uint8_t> saved) {
       std::memcpy(saved.data(), "RIFF", 4);
       writeAll(path, saved);
     },
     "is not a program file"},
    {"OpaqueChunkMagicMissing",
     [](const std::string& path, std::vector<std::uint8_t> saved) {
       std::memcpy(saved.data() + 8, "FxCk", 4);
       writeAll(path, saved);
     },
     "is not a program file"},
    {"Cut",
     [](const std::string& path, std::vector<std::uint8_t> saved) {
       saved.resize(60 + 3000);
       writeAll(path, saved);
     },
     "holds a program body of 3000 bytes, not 4064: the file is cut"},
#if !defined(_WIN32)
    // Opening a pipe that nobody writes into would wait for good.
    {"Pipe",
     [](const std::string& path, std::vector<std::uint8_t>) {
       ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     "it is not a regular file"},
#endif
};

class ProgramLoadRefusal : public ProgramFileTest,
                           public ::testing::WithParamInterface<LoadRefusal> {};

TEST_P(ProgramLoadRefusal, SaysSoOnceNamingTheFileAndChangesNothing) {
  const std::string saved = library.folder / "saved.fxp";
  ASSERT_TRUE(engine->instrument().saveProgramFile(saved.c_str()));
  const std::string path = library.folder / "chosen.fxp";
  GetParam().make(path, readAll(saved));
  makeKit();
  startVoice();
  const ProgramData before = engine->instrument().state();
  selector.answer = path;
  engine->instrument().loadProgramCommand();
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
  EXPECT_EQ(engine->instrument().voice(started).state, VoiceState::Sustain);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "error");
  EXPECT_NE(messages.shown[0].text.find(path), std::string::npos) << messages.shown[0].text;
  EXPECT_NE(messages.shown[0].text.find(GetParam().says), std::string::npos)
      << messages.shown[0].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramLoadRefusal, ::testing::ValuesIn(kLoadRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

// A Save that fails says so, naming the file; a folder in the way stays a
// folder. Where this process may make a device node, one that is always
// full stands for a full disk.
TEST_F(ProgramFileTest, AFailedSaveSaysSoNamingTheFile) {
  struct Case {
    const char* label;
    std::string path;
    const char* says;
  };
  std::vector<Case> cases = {
      {"missing folder", library.folder / "no such folder/kit.fxp", "nothing was written"},
      {"a folder of that name", library.folder / "taken.fxp", "it is a folder"},
  };
  std::filesystem::create_directory(library.folder / "taken.fxp");
#if !defined(_WIN32)
  const std::string full = library.folder / "full.fxp";
  if (::mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0)
    cases.push_back({"a full device", full, "the disk is full"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    messages.shown.clear();
    selector.answer = c.path;
    engine->instrument().saveProgramCommand();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "error");
    EXPECT_NE(messages.shown[0].text.find("not saved"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find(c.path), std::string::npos) << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find(c.says), std::string::npos) << messages.shown[0].text;
  }
  EXPECT_FALSE(std::filesystem::exists(library.folder / "no such folder"));
  EXPECT_TRUE(std::filesystem::is_directory(library.folder / "taken.fxp"));

  // A save that succeeds, and its load, say nothing.
  messages.shown.clear();
  selector.answer = library.folder / "kit.fxp";
  engine->instrument().saveProgramCommand();
  engine->instrument().loadProgramCommand();
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProgramFileTest, AFileShorterThanItsHeaderIsRefusedByItsMissingIdentifier) {
  const std::string path = library.folder / "short.fxp";
  writeAll(path, {'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'P', 'C', 'h', 0, 0, 0, 1, 'K', 'R'});
  const ProgramData before = engine->instrument().state();
  EXPECT_FALSE(engine->instrument().loadProgramFile(path.c_str()));
  EXPECT_TRUE(sameBytes(engine->instrument().state(), before));
}

}  // namespace
}  // namespace korval::test
