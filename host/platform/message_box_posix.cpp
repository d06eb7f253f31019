// The stand-in for the system's modal message box on Linux desktops. The
// text always goes to stderr (a host's log is often the only place a
// headless user looks); with a display and a dialog program at hand the
// user also gets a modal dialog, and this call returns only when it has
// been dismissed.
#include <cstdio>
#include <string>
#include <vector>

#include "host/platform/platform_defaults.h"
#include "host/platform/run_program.h"

namespace korval {

namespace {

class DesktopMessageSink final : public MessageSink {
 public:
  void show(const char* caption, const char* text) override {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (!displayAvailable()) return;

    struct Program {
      const char* name;
      std::vector<std::string> (*arguments)(const char* caption, const char* text);
    };
    static const Program kPrograms[] = {
        {"zenity",
         [](const char* c, const char* t) {
           return std::vector<std::string>{"zenity", "--error", "--no-markup", "--title", c,
                                           "--text", t};
         }},
        {"kdialog",
         [](const char* c, const char* t) {
           return std::vector<std::string>{"kdialog", "--title", c, "--error", t};
         }},
        {"xmessage",
         [](const char* c, const char* t) {
           return std::vector<std::string>{"xmessage", "-center", "-title", c, "-buttons", "OK", t};
         }},
    };
    for (const Program& program : kPrograms) {
      const std::string path = findProgram(program.name);
      if (path.empty()) continue;
      runProgram(path, program.arguments(caption, text), nullptr);
      return;
    }
  }
};

}  // namespace

MessageSink& platformMessageSink() {
  static DesktopMessageSink sink;
  return sink;
}

}  // namespace korval
