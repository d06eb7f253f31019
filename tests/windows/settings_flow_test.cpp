// The content folder setting through KORVAL.dll: a first instance without
// a setting tells the user and asks for the library (the host's file
// selector, answered here), the chosen folder lands in the registry when the
// instance goes, and the next instance opens the library without asking.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "instrument/instrument.h"
#include "program/program_data.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/windows_support.h"
#include "tools/host_loader.h"

namespace korval::test {
namespace {

class SettingsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(fixtureFolder() + "KORVAL-DEMO.zsn"))
      GTEST_SKIP() << "no demo library in " << fixtureFolder();
    clearSetting();
  }
  void TearDown() override { clearSetting(); }
  static void clearSetting() {
    removeRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKeyPath);
    removeRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath);
  }

  // An instance through its first resume; answer is the path the host's
  // file selector gives (empty: cancel). Answers the number of questions.
  // With a display, the message that comes before a question is a real
  // message box, and it is dismissed as a user would.
  int runInstance(const std::string& answer, bool& libraryOpen, bool expectMessage) {
    std::optional<DialogAnswerer> messageBox;
    std::atomic<bool> messageShown{false};
    if (expectMessage && displayAvailable())
      messageBox.emplace("KORVAL critical error", [&](HWND box) {
        messageShown = true;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
      });
    tools::PluginHost host;
    int asked = 0;
    host.canDoAnswer = [](const char* what) { return std::strcmp(what, "openFileSelector") == 0; };
    host.fileSelector = [&](vst2::VstFileSelect* request) {
      ++asked;
      if (answer.empty() || !request || !request->returnPath) return false;
      std::snprintf(request->returnPath, static_cast<std::size_t>(request->sizeReturnPath), "%s",
                    answer.c_str());
      return true;
    };
    EXPECT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.resume();
    // An opened library fills the preview pads with its first subcategory.
    void* chunk = nullptr;
    host.dispatch(vst2::effGetChunk, 1, 0, &chunk);
    ProgramData record;
    std::memcpy(&record, chunk, sizeof(record));
    libraryOpen = record.pads[0].sampleRef.category != 255;
    host.unload();
    if (messageBox) {
      messageBox.reset();
      EXPECT_TRUE(messageShown) << "no message box before the question";
    }
    return asked;
  }
};

TEST_F(SettingsFlow, FirstInstanceAsksAndTheNextFindsTheLibrary) {
  bool open = false;
  EXPECT_EQ(runInstance(fixtureFolder() + "KORVAL-DEMO.zsn", open, true), 1);
  EXPECT_TRUE(open);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, kSettingsKeyPath, kContentPathSetting),
            fixtureFolder());

  EXPECT_EQ(runInstance("", open, false), 0);
  EXPECT_TRUE(open);
}

// An ordinary user cannot write the machine key: the answer goes to the
// user's key, and the next instance finds it there.
TEST_F(SettingsFlow, WithoutRightsOnTheMachineKeyTheUsersKeyKeepsTheAnswer) {
  ASSERT_TRUE(denyMachineKeyWrites(kSettingsKeyPath));
  bool open = false;
  EXPECT_EQ(runInstance(fixtureFolder() + "KORVAL-DEMO.zsn", open, true), 1);
  EXPECT_TRUE(open);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, kSettingsKeyPath, kContentPathSetting), "<none>");
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, kSettingsKeyPath, kContentPathSetting),
            fixtureFolder());

  EXPECT_EQ(runInstance("", open, false), 0);
  EXPECT_TRUE(open);
}

TEST_F(SettingsFlow, CancellingLeavesTheRegistryAlone) {
  bool open = true;
  EXPECT_EQ(runInstance("", open, true), 1);
  EXPECT_FALSE(open);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, kSettingsKeyPath, kContentPathSetting), "<none>");
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, kSettingsKeyPath, kContentPathSetting), "<none>");
}

}  // namespace
}  // namespace korval::test
