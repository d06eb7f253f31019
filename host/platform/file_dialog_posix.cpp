// The system dialog stand-in on Linux desktops: a desktop file chooser
// (zenity, else kdialog) stands in for the system's open and save dialogs.
// It is run directly with the request's texts as separate arguments, so no
// shell ever parses a title or a path.
#include <cstring>
#include <string>
#include <vector>

#include "host/platform/platform_defaults.h"
#include "host/platform/run_program.h"

namespace korval {

namespace {

// Choosers match patterns case-sensitively, but content names come in both
// cases (a ".zsn" file under a "ZSN" type), so each type offers both.
std::string patternsOf(const FileType& type) {
  std::string lower, upper;
  for (const char* p = type.extension; p < type.extension + sizeof(type.extension) && *p; ++p) {
    lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    upper += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  if (lower.empty()) return "*";
  return lower == upper ? "*." + lower : "*." + lower + " *." + upper;
}

std::string typeName(const FileType& type) {
  return std::string(type.name, strnlen(type.name, sizeof(type.name)));
}

std::string initialFolder(const FileRequest& request) {
  if (!request.initialPath || !request.initialPath[0]) return {};
  std::string folder = request.initialPath;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Answers 1 with the path stored, 0 when cancelled or when the path does
// not fit the caller's buffer (a cut path would name another file).
int takeResult(int status, std::string output, FileRequest& request) {
  if (status != 0) return 0;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output.empty() || !request.returnPath || request.returnCapacity <= 0) return 0;
  if (output.size() + 1 > static_cast<std::size_t>(request.returnCapacity)) return 0;
  std::memcpy(request.returnPath, output.c_str(), output.size() + 1);
  return 1;
}

class DesktopFileDialog final : public SystemFileDialog {
 public:
  int run(FileRequest& request) override {
    if (!displayAvailable()) return -1;
    const bool save = request.save;
    const std::string title = request.title ? request.title : "";
    const std::string folder = initialFolder(request);

    if (const std::string zenity = findProgram("zenity"); !zenity.empty()) {
      std::vector<std::string> args{"zenity", "--file-selection", "--title", title};
      if (save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
      }
      if (!folder.empty()) args.insert(args.end(), {"--filename", folder});
      for (int i = 0; i < request.typeCount && request.types; ++i) {
        const FileType& type = request.types[i];
        args.insert(args.end(), {"--file-filter", typeName(type) + " | " + patternsOf(type)});
      }
      if (request.typeCount > 0) args.insert(args.end(), {"--file-filter", "All files | *"});
      std::string output;
      const int status = runProgram(zenity, args, &output);
      if (status >= 0) return takeResult(status, output, request);
    }

    if (const std::string kdialog = findProgram("kdialog"); !kdialog.empty()) {
      std::string filter;
      for (int i = 0; i < request.typeCount && request.types; ++i) {
        const FileType& type = request.types[i];
        if (!filter.empty()) filter += "\n";
        filter += patternsOf(type) + "|" + typeName(type);
      }
      std::vector<std::string> args{"kdialog", "--title", title,
                                    save ? "--getsavefilename" : "--getopenfilename",
                                    folder.empty() ? "." : folder};
      if (!filter.empty()) args.push_back(filter);
      std::string output;
      const int status = runProgram(kdialog, args, &output);
      if (status >= 0) return takeResult(status, output, request);
    }
    return -1;
  }
};

}  // namespace

SystemFileDialog& platformFileDialog() {
  static DesktopFileDialog dialog;
  return dialog;
}

}  // namespace korval
