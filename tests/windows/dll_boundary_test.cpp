// KORVAL.dll as a Windows host sees it: loaded with LoadLibrary, found by
// its two exported names, driven through the AEffect record only. The
// answers are those of the Linux plug-in.
#include <float.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "plugin/program_files.h"
#include "program/program_data.h"
#include "tools/host_loader.h"
#include "windows/windows_support.h"

namespace korval::test {
namespace {

class EntryPoint : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryPoint, ReportsTheInstrumentsSettings) {
  tools::PluginHost host;
  ASSERT_TRUE(host.load(builtPluginPath(), GetParam())) << host.error();
  vst2::AEffect* e = host.effect();
  EXPECT_EQ(e->magic, 0x56737450);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 8);
  EXPECT_EQ(e->numParams, 720);
  EXPECT_EQ(e->numPrograms, 1);
  // Has an editor, processReplacing, chunks: as on Linux.
  EXPECT_EQ(e->flags, 0x131);
  EXPECT_EQ(e->uniqueID, 0x4B52564C);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(e->initialDelay, 0);
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->processDoubleReplacing, nullptr);
  EXPECT_EQ(host.stringOf(vst2::effGetVendorString, 0, 64), "Vorn");
  EXPECT_EQ(host.stringOf(vst2::effGetProductString, 0, 64), "KORVAL");
  EXPECT_EQ(host.stringOf(vst2::effGetEffectName, 0, 32), "KORVAL");
  EXPECT_EQ(host.dispatch(vst2::effGetVstVersion), 2300);
  EXPECT_EQ(host.dispatch(vst2::effGetVendorVersion), 0);
  EXPECT_EQ(host.dispatch(vst2::effGetPlugCategory), 2);
}

INSTANTIATE_TEST_SUITE_P(BothNames, EntryPoint, ::testing::Values("main", "VSTPluginMain"));

TEST(EntryPointRefusal, AHostTooOldGetsNoInstance) {
  tools::PluginHost host;
  host.versionAnswer = 0;
  EXPECT_FALSE(host.load(builtPluginPath()));
  EXPECT_EQ(host.effect(), nullptr);
}

// The module's own tables, read from its image as the loader mapped it.
struct ModuleTables {
  std::set<std::string> exports;
  std::set<std::string> imports;  // DLL names, lower case
};

ModuleTables tablesOf(HMODULE module) {
  ModuleTables tables;
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& exportDir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (exportDir.Size) {
    const auto* dir =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
    for (DWORD i = 0; i < dir->NumberOfNames; ++i)
      tables.exports.insert(reinterpret_cast<const char*>(base + names[i]));
    // Exports by number only would not show among the names.
    EXPECT_EQ(dir->NumberOfFunctions, dir->NumberOfNames);
  }
  const IMAGE_DATA_DIRECTORY& importDir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (importDir.Size) {
    for (auto* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDir.VirtualAddress);
         d->Name; ++d) {
      std::string name = reinterpret_cast<const char*>(base + d->Name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      tables.imports.insert(name);
    }
  }
  return tables;
}

TEST(Module, ExportsExactlyTheTwoEntryPointsAndNeedsNoRuntimeBesideIt) {
  HMODULE module = LoadLibraryA(builtPluginPath().c_str());
  ASSERT_NE(module, nullptr);
  const ModuleTables tables = tablesOf(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      reinterpret_cast<const std::uint8_t*>(module) +
      reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  FreeLibrary(module);

  EXPECT_EQ(tables.exports, (std::set<std::string>{"VSTPluginMain", "main"}));
  // Only the system's own libraries: no libstdc++, libgcc or winpthread DLL.
  // The editor draws with GDI and GDI+ and reads its pictures through a
  // memory stream of the shell's light library, all parts of Windows.
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll",  "advapi32.dll",
                                        "comdlg32.dll", "gdi32.dll",  "gdiplus.dll", "shlwapi.dll"};
  for (const std::string& name : tables.imports) EXPECT_TRUE(system.count(name)) << name;
}

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
  }
  void TearDown() override { host.unload(); }
  float parameter(int index) { return host.effect()->getParameter(host.effect(), index); }
  void setParameter(int index, float value) {
    host.effect()->setParameter(host.effect(), index, value);
  }
  tools::PluginHost host;
};

TEST_F(Instance, NamesItsEightOutputPins) {
  for (int i = 0; i < 8; ++i) {
    vst2::VstPinProperties pin{};
    ASSERT_EQ(host.dispatch(vst2::effGetOutputProperties, i, 0, &pin), 1);
    EXPECT_EQ(std::string(pin.label), "KORVAL-" + std::to_string(i + 1));
    EXPECT_EQ(pin.flags, 3);
  }
  vst2::VstPinProperties pin{};
  EXPECT_EQ(host.dispatch(vst2::effGetOutputProperties, 8, 0, &pin), 0);
}

TEST_F(Instance, AnswersCanDoForExactlyThreeTexts) {
  struct Case {
    const char* text;
    long answer;
  } cases[] = {
      {"receiveVstEvents", 1},        {"receiveVstMidiEvent", 1}, {"sendVstMidiEvent", 1},
      {"receiveVstEventsPlease", -1}, {"receiveVstTimeInfo", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s", c.text);
    EXPECT_EQ(host.dispatch(vst2::effCanDo, 0, 0, text), c.answer) << c.text;
  }
}

TEST_F(Instance, NamesParametersByPadAndShortName) {
  struct Case {
    int index;
    const char* name;
  } cases[] = {{0, "01:Start"}, {14, "01:Outpu"}, {16, "02:End"}, {719, "48:Outpu"}};
  for (const Case& c : cases) EXPECT_EQ(host.stringOf(vst2::effGetParamName, c.index, 64), c.name);
}

TEST_F(Instance, StartsWithTheDefaultsOnEveryPad) {
  const float expected[15] = {0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.0f,        0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 5.0f / 7.0f, 0.0f};
  for (int pad = 0; pad < 48; ++pad)
    for (int p = 0; p < 15; ++p)
      ASSERT_EQ(parameter(pad * 15 + p), expected[p]) << "pad " << pad << " parameter " << p;
}

TEST_F(Instance, TakesTheLinuxChunkAndGivesItBackByteForByte) {
  program_file::Body body{};
  ASSERT_EQ(program_file::read((fixtureFolder() + "demo.fxp").c_str(), body),
            program_file::ReadStatus::kRead);
  ASSERT_EQ(body.size, 4064);
  // Whether or not this instance finds the library, the record stays as
  // the chunk gave it; a question for the library is cancelled.
  host.canDoAnswer = [](const char* what) { return std::strcmp(what, "openFileSelector") == 0; };
  host.fileSelector = [](vst2::VstFileSelect*) { return false; };
  ASSERT_EQ(host.dispatch(vst2::effSetChunk, 1, body.size, body.bytes), 4064);
  void* chunk = nullptr;
  ASSERT_EQ(host.dispatch(vst2::effGetChunk, 1, 0, &chunk), 4064);
  EXPECT_EQ(std::memcmp(chunk, body.bytes, 4064), 0);
  ProgramData record;
  std::memcpy(&record, body.bytes, sizeof(record));
  for (int i = 0; i < 720; ++i) ASSERT_EQ(parameter(i), record.parameters[i]) << i;
  EXPECT_EQ(host.stringOf(vst2::effGetProgramName, 0, 64), "KORVAL demo");
}

TEST_F(Instance, LeavesTheCallersFloatingPointModesAsTheyWere) {
  host.resume();
  host.prepareBuffers(64);
  const unsigned x87 = _control87(0, 0);
  const unsigned mxcsr = _mm_getcsr();
  host.processReplacing(64);
  host.processAccumulating(64);
  EXPECT_EQ(_control87(0, 0), x87);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsr & ~0x3Fu);
}

}  // namespace
}  // namespace korval::test
