#include "plugin/file_dialog.h"

#include <cstdio>
#include <cstring>

#include "host/platform/file_selector.h"

namespace korval {

FileDialog::FileDialog(vst2::AudioEffectX& owner) : initialPath{}, owner(owner) {}

void FileDialog::setInitialPath(const char* path) {
  std::snprintf(initialPath, sizeof(initialPath), "%s", path ? path : "");
}

int FileDialog::parseFilter(const char* filter, vst2::VstFileType* types) {
  if (!filter) return 0;
  int count = 0;
  const char* p = filter;
  while (count < kMaxFileTypes) {
    const char* nameEnd = std::strchr(p, '|');
    if (!nameEnd) break;  // a trailing name without extension
    const char* extension = nameEnd + 1;
    const char* extensionEnd = std::strchr(extension, '|');
    if (!extensionEnd) extensionEnd = extension + std::strlen(extension);
    // "name|" at the very end has no extension either.
    if (!*extensionEnd && extensionEnd == extension) break;

    vst2::VstFileType& type = types[count++];
    std::memset(&type, 0, sizeof(type));
    const int nameLength = static_cast<int>(nameEnd - p);
    const int extensionLength = static_cast<int>(extensionEnd - extension);
    std::snprintf(type.name, sizeof(type.name), "%.*s", nameLength, p);
    std::snprintf(type.macType, sizeof(type.macType), ".%.*s", extensionLength, extension);
    std::snprintf(type.dosType, sizeof(type.dosType), "%.*s", extensionLength, extension);
    std::snprintf(type.unixType, sizeof(type.unixType), "%.*s", extensionLength, extension);

    if (!*extensionEnd) break;
    p = extensionEnd + 1;
  }
  return count;
}

int FileDialog::run(char* result, const char* title, const char* filter, bool save) {
  result[0] = 0;
  vst2::VstFileType types[kMaxFileTypes];
  vst2::VstFileSelect request;
  std::memset(&request, 0, sizeof(request));
  request.command = save ? vst2::kVstFileSave : vst2::kVstFileLoad;
  request.type = 0;
  request.nbFileTypes = parseFilter(filter, types);
  request.fileTypes = types;
  std::snprintf(request.title, sizeof(request.title), "%s", title ? title : "");
  request.initialPath = initialPath;
  request.returnPath = result;
  request.sizeReturnPath = kPathCapacity;

  CFileSelector selector(&owner);
  return selector.run(request);
}

}  // namespace korval
