// The system's open and save dialogs (the common file dialog) for a file
// request: one filter entry per file type, in both letter
// cases, since content names come as ".zsn" and ".ZSN" alike.
#include <windows.h>  // with the common dialogs (commdlg.h)

#include <cstring>
#include <string>

#include "host/platform/platform_defaults.h"

namespace korval {

namespace {

std::string fieldText(const char* field, std::size_t capacity) {
  return std::string(field, strnlen(field, capacity));
}

// "name\0*.ext\0...\0\0", the common dialog's filter form.
std::string filterOf(const FileRequest& request) {
  std::string filter;
  for (int i = 0; i < request.typeCount && request.types; ++i) {
    const FileType& type = request.types[i];
    const std::string extension = fieldText(type.extension, sizeof(type.extension));
    std::string lower, upper;
    for (char c : extension) {
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const std::string patterns = extension.empty() ? "*.*"
                                 : lower == upper  ? "*." + lower
                                                   : "*." + lower + ";*." + upper;
    filter += fieldText(type.name, sizeof(type.name));
    filter.push_back(0);
    filter += patterns;
    filter.push_back(0);
  }
  if (!filter.empty()) {
    filter += "All files";
    filter.push_back(0);
    filter += "*.*";
    filter.push_back(0);
  }
  filter.push_back(0);
  return filter;
}

class CommonFileDialog final : public SystemFileDialog {
 public:
  int run(FileRequest& request) override {
    if (!request.returnPath || request.returnCapacity <= 0) return -1;
    // The dialog takes what the buffer holds as the suggested file name.
    request.returnPath[0] = 0;
    const bool save = request.save;
    const std::string title = request.title ? request.title : "";
    const std::string filter = filterOf(request);
    std::string defaultExtension;
    if (request.typeCount > 0 && request.types)
      defaultExtension = fieldText(request.types[0].extension, sizeof(request.types[0].extension));

    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof(dialog));
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = request.returnPath;
    dialog.nMaxFile = static_cast<DWORD>(request.returnCapacity);
    dialog.lpstrInitialDir =
        request.initialPath && request.initialPath[0] ? request.initialPath : nullptr;
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    // The host's current folder is left alone: it is the host's, not ours.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    if (chosen) return request.returnPath[0] ? 1 : 0;
    const DWORD error = CommDlgExtendedError();
    request.returnPath[0] = 0;
    // Cancelled (no error), or a path too long for the caller's buffer: a
    // cut path would name another file, so that counts as no choice.
    if (error == 0 || error == FNERR_BUFFERTOOSMALL) return 0;
    return -1;
  }
};

}  // namespace

SystemFileDialog& platformFileDialog() {
  static CommonFileDialog dialog;
  return dialog;
}

}  // namespace korval
