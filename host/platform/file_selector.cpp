// The system's open and save dialogs (platformFileDialog, one per platform),
// behind a seam tests replace.
#include "host/platform/file_selector.h"

#include <cstdio>
#include <cstring>

#include "host/platform/platform_defaults.h"

namespace korval {

namespace {
SystemFileDialog* currentDialog = nullptr;
}  // namespace

SystemFileDialog& systemFileDialog() {
  return currentDialog ? *currentDialog : platformFileDialog();
}
// The previous dialog is read through systemFileDialog(), so the answer is the platform's own
// dialog, not null, when none was set.
SystemFileDialog* setSystemFileDialog(SystemFileDialog* dialog) {
  SystemFileDialog* previous = &systemFileDialog();
  currentDialog = dialog;
  return previous;
}

// Walks the text pair by pair: "Song|zsn|Bank|zbk" gives two types. types must have room for
// kMaxFileTypes entries.
int parseFileTypes(const char* filter, FileType* types) {
  if (!filter) return 0;
  int count = 0;
  const char* p = filter;
  while (count < kMaxFileTypes) {
    const char* nameEnd = std::strchr(p, '|');
    if (!nameEnd) break;  // a trailing name without extension
    const char* extension = nameEnd + 1;
    const char* extensionEnd = std::strchr(extension, '|');
    // The last extension may lack its closing bar; it then runs to the terminating zero. In
    // "Song||" the extension is empty but closed, so that type is kept.
    if (!extensionEnd) extensionEnd = extension + std::strlen(extension);
    // "name|" at the very end has no extension either.
    if (!*extensionEnd && extensionEnd == extension) break;

    FileType& type = types[count++];
    std::memset(&type, 0, sizeof(type));
    const int nameLength = static_cast<int>(nameEnd - p);
    const int extensionLength = static_cast<int>(extensionEnd - extension);
    // Text longer than its field is cut, always with a terminating zero: a name keeps 127
    // characters, an extension 7.
    std::snprintf(type.name, sizeof(type.name), "%.*s", nameLength, p);
    std::snprintf(type.extension, sizeof(type.extension), "%.*s", extensionLength, extension);

    if (!*extensionEnd) break;
    p = extensionEnd + 1;
  }
  return count;
}

int runSystemFileDialog(char* result, int capacity, const char* title, const char* filter,
                        bool save, const char* initialPath) {
  if (!result || capacity <= 0) return -1;
  result[0] = 0;
  // The request only points at this array, which ends with the call, so a dialog must not keep the
  // pointer after run.
  FileType types[kMaxFileTypes];
  FileRequest request;
  request.save = save;
  request.title = title ? title : "";
  request.types = types;
  request.typeCount = parseFileTypes(filter, types);
  request.initialPath = initialPath;
  request.returnPath = result;
  request.returnCapacity = capacity;
  return systemFileDialog().run(request);
}

}  // namespace korval
