// What only KORVAL.dll has: its image's exports and imports, and the Linux
// build's chunk taken and given back. (What a host sees through the AEffect
// record is the plug-in suite's, which runs here too.)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "instrument/program_files.h"
#include "program/program_data.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/windows_support.h"
#include "tools/host_loader.h"

namespace korval::test {
namespace {

// The module's own tables, read from its image as the loader mapped it
// (IMAGE_NT_HEADERS has this build's width, as the module has).
struct ModuleTables {
  std::set<std::string> exports;
  std::set<std::string> imports;  // DLL names, lower case
};

ModuleTables tablesOf(HMODULE module) {
  ModuleTables tables;
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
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
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      reinterpret_cast<const std::uint8_t*>(module) +
      reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
#if defined(_WIN64)
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
#else
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
#endif
  FreeLibrary(module);

  EXPECT_EQ(tables.exports, (std::set<std::string>{"VSTPluginMain", "main"}));
  // Only the system's own libraries: no libstdc++, libgcc or winpthread DLL.
  // The editor draws with GDI and GDI+ and reads its pictures through a
  // memory stream of the shell's light library, all parts of Windows.
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll",  "advapi32.dll",
                                        "comdlg32.dll", "gdi32.dll",  "gdiplus.dll", "shlwapi.dll"};
  for (const std::string& name : tables.imports) EXPECT_TRUE(system.count(name)) << name;
}

using Instance = LoadedPlugin;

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

}  // namespace
}  // namespace korval::test
