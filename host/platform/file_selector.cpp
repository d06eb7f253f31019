// The kit's file selector. The host's own selector comes first, because it
// matches the host's look and knows its folders; without one, a desktop
// file chooser (zenity, else kdialog) stands in for the system's open and
// save dialogs. Both are run directly with the request's texts as separate
// arguments, so no shell ever parses a title or a path.
#include "host/platform/file_selector.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/platform/run_program.h"

namespace korval {

namespace {

// Choosers match patterns case-sensitively, but content names come in both
// cases (a ".zsn" file under a "ZSN" type), so each type offers both.
std::string patternsOf(const vst2::VstFileType& type) {
  std::string lower, upper;
  for (const char* p = type.dosType; *p && p < type.dosType + sizeof(type.dosType); ++p) {
    lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    upper += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  if (lower.empty()) return "*";
  return lower == upper ? "*." + lower : "*." + lower + " *." + upper;
}

std::string typeName(const vst2::VstFileType& type) {
  return std::string(type.name, strnlen(type.name, sizeof(type.name)));
}

std::string initialFolder(const vst2::VstFileSelect& request) {
  if (!request.initialPath || !request.initialPath[0]) return {};
  std::string folder = request.initialPath;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Answers 1 with the path stored, 0 when cancelled or when the path does
// not fit the caller's buffer (a cut path would name another file).
int takeResult(int status, std::string output, vst2::VstFileSelect& request) {
  if (status != 0) return 0;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output.empty() || !request.returnPath || request.sizeReturnPath <= 0) return 0;
  if (output.size() + 1 > static_cast<std::size_t>(request.sizeReturnPath)) return 0;
  std::memcpy(request.returnPath, output.c_str(), output.size() + 1);
  return 1;
}

class DesktopFileDialog final : public SystemFileDialog {
 public:
  int run(vst2::VstFileSelect& request) override {
    if (!displayAvailable()) return -1;
    const bool save = request.command == vst2::kVstFileSave;
    const std::string title(request.title, strnlen(request.title, sizeof(request.title)));
    const std::string folder = initialFolder(request);

    if (const std::string zenity = findProgram("zenity"); !zenity.empty()) {
      std::vector<std::string> args{"zenity", "--file-selection", "--title", title};
      if (save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
      }
      if (!folder.empty()) args.insert(args.end(), {"--filename", folder});
      for (int i = 0; i < request.nbFileTypes && request.fileTypes; ++i) {
        const vst2::VstFileType& type = request.fileTypes[i];
        args.insert(args.end(), {"--file-filter", typeName(type) + " | " + patternsOf(type)});
      }
      if (request.nbFileTypes > 0) args.insert(args.end(), {"--file-filter", "All files | *"});
      std::string output;
      const int status = runProgram(zenity, args, &output);
      if (status >= 0) return takeResult(status, output, request);
    }

    if (const std::string kdialog = findProgram("kdialog"); !kdialog.empty()) {
      std::string filter;
      for (int i = 0; i < request.nbFileTypes && request.fileTypes; ++i) {
        const vst2::VstFileType& type = request.fileTypes[i];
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

DesktopFileDialog& defaultDialog() {
  static DesktopFileDialog dialog;
  return dialog;
}

SystemFileDialog* currentDialog = nullptr;

}  // namespace

SystemFileDialog& systemFileDialog() { return currentDialog ? *currentDialog : defaultDialog(); }

SystemFileDialog* setSystemFileDialog(SystemFileDialog* dialog) {
  SystemFileDialog* previous = &systemFileDialog();
  currentDialog = dialog;
  return previous;
}

int CFileSelector::run(vst2::VstFileSelect& request) {
  if (effect_ && effect_->canHostDo("openFileSelector") > 0) {
    // Hosts answer false from the open call when the user cancels.
    if (!effect_->openFileSelector(&request)) return 0;
    // The host wrote into our buffer; a path that fills it without its zero
    // is cut at the buffer's end rather than read past it.
    if (request.returnPath && request.sizeReturnPath > 0)
      request.returnPath[request.sizeReturnPath - 1] = 0;
    const int count = request.returnPath && request.returnPath[0] ? 1 : 0;
    effect_->closeFileSelector(&request);
    return count;
  }
  return systemFileDialog().run(request);
}

}  // namespace korval
