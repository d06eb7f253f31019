// The system's open and save dialogs: the common file dialog on Windows;
// on Linux a desktop file chooser (zenity or kdialog run directly) stands
// in for it. A request names its file types by a compact filter text
// ("name|ext|name|ext|"). The dialogs answer the number of files chosen
// (1), 0 when the user cancelled, or -1 when no dialog could be made
// (nothing available: a headless run never hangs on a dialog).
// user-interface thread only; modal.
#pragma once

namespace korval {

struct FileType {
  char name[128];
  char extension[8];
};

struct FileRequest {
  bool save = false;
  const char* title = "";
  const FileType* types = nullptr;
  int typeCount = 0;
  // A folder the dialog opens in, or null / empty.
  const char* initialPath = nullptr;
  // Where the chosen path goes, with its zero.
  char* returnPath = nullptr;
  int returnCapacity = 0;
};

// The system dialog stand-in, replaceable by tests.
class SystemFileDialog {
 public:
  virtual ~SystemFileDialog() = default;
  // Fills request.returnPath and answers 1, 0 (cancelled) or -1 (no dialog
  // program available).
  virtual int run(FileRequest& request) = 0;
};

SystemFileDialog& systemFileDialog();
// Replaces the stand-in (null restores the default); answers the previous one.
SystemFileDialog* setSystemFileDialog(SystemFileDialog* dialog);

constexpr int kMaxFileTypes = 8;

// Splits a filter text into at most kMaxFileTypes types; answers how many.
// A name without its extension ends the list.
int parseFileTypes(const char* filter, FileType* types);

// Empties result (capacity bytes) and runs the system dialog for the
// filter's types.
int runSystemFileDialog(char* result, int capacity, const char* title, const char* filter,
                        bool save, const char* initialPath);

}  // namespace korval
