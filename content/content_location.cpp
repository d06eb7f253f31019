// Finding the content file: the stored folder first, then the user, asked
// through the engine's file dialog until the file is found or they cancel.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/library.h"
#include "host/platform/message_box.h"
#include "plugin/engine.h"
#include "plugin/file_dialog.h"

namespace korval {

namespace {
constexpr char kLocateCaption[] = "KORVAL critical error";
constexpr char kLocateMessage[] =
    "Couldn't locate KORVAL-DEMO.ZSN-file!\nPlease locate the file manually.";
constexpr char kLocateTitle[] = "Locate KORVAL-DEMO.ZSN-file";
constexpr char kLocateFilter[] = "*.zsn|ZSN|";
constexpr int kMessageCapacity = 1024;
}  // namespace

void showError(const char* caption, const char* format, ...) noexcept {
  char text[kMessageCapacity];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  messageSink().show(caption, text);
}

bool PlayerEngine::locateContent() {
  if (contentLocateCancelled == 1) return false;
  // Held through the message and the dialog: the instrument stays silent
  // while the user answers, and a retry nests inside this hold.
  GuardHold hold(guard);
  if (!openLibraryFile(0)) {
    contentOpen = 1;
    return true;
  }

  showError(kLocateCaption, "%s", kLocateMessage);
  int chosen = 0;
  if (fileDialog) {
    fileDialog->setInitialPath(nullptr);
    chosen = fileDialog->run(contentPath, kLocateTitle, kLocateFilter, false);
  }
  if (chosen != 0 && contentPath[0] != 0) {
    // Only the folder counts: the file name is always the library's own.
    for (int i = static_cast<int>(std::strlen(contentPath)) - 1; i >= 0; --i) {
      const char c = contentPath[i];
      if (c == '/' || c == '\\' || c == ':') {
        contentPath[i + 1] = 0;
        break;
      }
    }
    return locateContent();
  }
  contentLocateCancelled = 1;
  return false;
}

}  // namespace korval
