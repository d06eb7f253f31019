// The content search, and the message box every content error goes to.
#include "content/content_location.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/platform/message_box.h"

namespace korval {

namespace {
constexpr char kLocateCaption[] = "KORVAL critical error";
constexpr char kLocateMessage[] =
    "Couldn't locate KORVAL-DEMO.ZSN-file!\nPlease locate the file manually.";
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

bool ContentLocator::locate(FolderPrompt* prompt) {
  if (cancelled_) return false;
  // An open library stays as it is, and a program load that finds it open
  // need not silence a block for it.
  if (library_.isOpen()) {
    found_ = true;
    return true;
  }
  // Held through the message and the dialog: the instrument stays silent
  // while the user answers.
  GuardHold hold(guard_);
  for (int question = 0;; ++question) {
    if (library_.open(0)) {
      found_ = true;
      return true;
    }
    // A user who keeps choosing folders without the library is asked
    // again, but not for ever: a host whose selector answers the same
    // folder at once would otherwise keep the instance here for good.
    if (question == kMostQuestions) break;
    showError(kLocateCaption, "%s", kLocateMessage);
    char chosen[kPathCapacity] = {};
    if (!prompt || !prompt->chooseContentFile(chosen) || chosen[0] == 0) break;
    chosen[sizeof(chosen) - 1] = 0;
    // Only the folder counts: the file name is always the library's own.
    for (int i = static_cast<int>(std::strlen(chosen)) - 1; i >= 0; --i) {
      const char c = chosen[i];
      if (c == '/' || c == '\\' || c == ':') {
        chosen[i + 1] = 0;
        break;
      }
    }
    library_.setFolder(chosen);
  }
  cancelled_ = true;
  return false;
}

}  // namespace korval
