// The system's modal message box with the error icon. It belongs to the
// host's active window, and is task-modal so that the host's windows wait
// for it as a dialog of their own would.
#include <windows.h>

#include "host/platform/platform_defaults.h"

namespace korval {

namespace {

class WindowsMessageSink final : public MessageSink {
 public:
  void show(const char* caption, const char* text) override {
    MessageBoxA(GetActiveWindow(), text ? text : "", caption ? caption : "",
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  }
};

}  // namespace

MessageSink& platformMessageSink() {
  static WindowsMessageSink sink;
  return sink;
}

}  // namespace korval
