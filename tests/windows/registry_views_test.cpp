// A 32-bit and a 64-bit host on one 64-bit Windows machine share the
// content setting: what one build's store writes, the other's reads. The
// other build's store runs as its own program (settings_probe), named by
// KORVAL_OTHER_SETTINGS_PROBE; the test is skipped without it, as it is
// where one of the two builds cannot run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "host/platform/settings_store.h"
#include "tests/support/windows_support.h"

namespace korval::test {
namespace {

struct ProbeRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;
};

ProbeRun runProbe(const std::string& program, const std::string& arguments) {
  ProbeRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + program + "\" " + arguments;
  const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (started) {
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
      run.output.append(buffer, got);
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

// A 64-bit process, or a 32-bit one on 64-bit Windows.
bool machineHas64BitView() {
  BOOL wow64 = FALSE;
  return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

class RegistryViews : public ::testing::Test {
 protected:
  void SetUp() override {
    // No separator at the end: before a quote it would escape it.
    keyPath = "Software\\KORVAL tests\\Registry views";
    const char* probe = std::getenv("KORVAL_OTHER_SETTINGS_PROBE");
    if (!probe || !probe[0]) GTEST_SKIP() << "no other build's settings_probe named";
    probePath = probe;
    for (char& c : probePath)
      if (c == '/') c = '\\';
    ASSERT_TRUE(fileExists(probePath)) << probePath;
    ASSERT_TRUE(machineHas64BitView()) << "the shared view needs a 64-bit prefix";
    clear();
  }
  void TearDown() override { clear(); }
  void clear() {
    removeRegistryKey(HKEY_LOCAL_MACHINE, keyPath.c_str());
    removeRegistryKey(HKEY_CURRENT_USER, keyPath.c_str());
  }
  std::string probePath;
  std::string keyPath;
};

TEST_F(RegistryViews, OneBuildReadsWhatTheOtherWrote) {
  SettingsStore store(keyPath.c_str());
  ASSERT_TRUE(store.writeString("ContentPath", "C:\\Written here\\"));
  // In the 64-bit view, where a 32-bit program looks only when it asks.
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath.c_str(), "ContentPath", KEY_WOW64_64KEY),
            "C:\\Written here\\");
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath.c_str(), "ContentPath", KEY_WOW64_32KEY),
            "<none>");
  ProbeRun read = runProbe(probePath, "read \"" + keyPath + "\" ContentPath");
  EXPECT_EQ(read.exitCode, 0u) << read.output;
  EXPECT_EQ(read.output, "C:\\Written here\\");

  ProbeRun write = runProbe(probePath, "write \"" + keyPath + "\" ContentPath \"D:\\There\"");
  ASSERT_EQ(write.exitCode, 0u) << write.output;
  char value[SettingsStore::kValueCapacity];
  ASSERT_TRUE(store.readString("ContentPath", value, nullptr));
  EXPECT_STREQ(value, "D:\\There");
}

TEST_F(RegistryViews, TheUsersFallbackIsSharedToo) {
  ASSERT_TRUE(denyMachineKeyWrites(keyPath.c_str()));
  ProbeRun write = runProbe(probePath, "write \"" + keyPath + "\" ContentPath \"E:\\Mine\"");
  ASSERT_EQ(write.exitCode, 0u) << write.output;
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, keyPath.c_str(), "ContentPath"), "E:\\Mine");
  SettingsStore store(keyPath.c_str());
  char value[SettingsStore::kValueCapacity];
  ASSERT_TRUE(store.readString("ContentPath", value, nullptr));
  EXPECT_STREQ(value, "E:\\Mine");
}

}  // namespace
}  // namespace korval::test
