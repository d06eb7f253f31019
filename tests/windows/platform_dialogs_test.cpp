// The Windows dialogs behind the platform seams, shown for real on a
// private X display and answered the way a user would: a second thread
// finds the dialog by its title, reads what it shows and presses its
// buttons while the first waits in the modal call.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/file_selector.h"
#include "host/platform/message_box.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/windows_support.h"

namespace korval::test {
namespace {

BOOL CALLBACK collectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::string textOf(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!displayAvailable()) GTEST_SKIP() << "no display to show dialogs on";
  }
};

TEST_F(Dialogs, ErrorMessageIsAModalBoxWithTheErrorIcon) {
  std::string shownText;
  bool errorIcon = false;
  {
    DialogAnswerer answerer("KORVAL critical error", [&](HWND box) {
      // The message box's own controls: its text and its icon.
      std::vector<HWND> children;
      EnumChildWindows(box, collectChild, reinterpret_cast<LPARAM>(&children));
      const HICON hand = LoadIcon(nullptr, IDI_HAND);
      for (HWND child : children) {
        char kind[32] = {};
        GetClassNameA(child, kind, sizeof(kind));
        if (lstrcmpiA(kind, "Static") != 0) continue;
        if (reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == hand)
          errorIcon = true;
        else if (!textOf(child).empty())
          shownText = textOf(child);
      }
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    messageSink().show("KORVAL critical error",
                       "Couldn't locate KORVAL-DEMO.ZSN-file!\nPlease locate the file manually.");
    EXPECT_TRUE(answerer.found);
  }
  EXPECT_EQ(shownText, "Couldn't locate KORVAL-DEMO.ZSN-file!\nPlease locate the file manually.");
  EXPECT_TRUE(errorIcon);
}

class CommonFileDialog : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    if (IsSkipped()) return;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "korval-dialog-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    file = folder + "\\KORVAL-DEMO.zsn";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);
  }
  void TearDown() override {
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
  }

  // A load request as the content location makes it, run through the
  // system dialog.
  int run(char* result, int capacity) {
    return runSystemFileDialog(result, capacity, "Locate KORVAL-DEMO.ZSN-file", "*.zsn|ZSN|", false,
                               folder.c_str());
  }

  std::string folder, file;
};

// The dialog's file-name field and its file-type list.
constexpr int kFileNameCombo = 0x47c;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileTypeCombo = 0x470;  // cmb1

TEST_F(CommonFileDialog, ChoosingAFileGivesItsPath) {
  char result[260] = "stale";
  std::vector<std::string> types;
  int answer = 0;
  {
    DialogAnswerer answerer("Locate KORVAL-DEMO.ZSN-file", [&](HWND dialog) {
      const HWND typeList = GetDlgItem(dialog, kFileTypeCombo);
      const int count = static_cast<int>(SendMessageA(typeList, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(typeList, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text));
        types.push_back(text);
      }
      SetDlgItemTextA(dialog, kFileNameCombo, file.c_str());
      SetDlgItemTextA(dialog, kFileNameEdit, file.c_str());
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    answer = run(result, sizeof(result));
    EXPECT_TRUE(answerer.found);
  }
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(lstrcmpiA(result, file.c_str()), 0) << result;
  EXPECT_EQ(types, (std::vector<std::string>{"*.zsn", "All files"}));
}

TEST_F(CommonFileDialog, CancelAnswersNoneAndLeavesNoPath) {
  char result[260] = "stale";
  int answer = -5;
  {
    DialogAnswerer answerer("Locate KORVAL-DEMO.ZSN-file",
                            [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    answer = run(result, sizeof(result));
    EXPECT_TRUE(answerer.found);
  }
  EXPECT_EQ(answer, 0);
  EXPECT_STREQ(result, "");
}

}  // namespace
}  // namespace korval::test
