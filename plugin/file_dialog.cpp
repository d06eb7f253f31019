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
  FileType parsed[kMaxFileTypes];
  const int count = parseFileTypes(filter, parsed);
  for (int i = 0; i < count; ++i) {
    vst2::VstFileType& type = types[i];
    std::memset(&type, 0, sizeof(type));
    static_assert(sizeof(type.name) == sizeof(parsed[i].name) &&
                  sizeof(type.dosType) == sizeof(parsed[i].extension) &&
                  sizeof(type.unixType) == sizeof(parsed[i].extension));
    std::memcpy(type.name, parsed[i].name, sizeof(type.name));
    std::memcpy(type.dosType, parsed[i].extension, sizeof(type.dosType));
    std::memcpy(type.unixType, parsed[i].extension, sizeof(type.unixType));
    // The dot takes one place of the extension's.
    std::snprintf(type.macType, sizeof(type.macType), ".%.6s", parsed[i].extension);
  }
  return count;
}

int FileDialog::run(char* result, const char* title, const char* filter, bool save) {
  result[0] = 0;
  if (owner.canHostDo("openFileSelector") <= 0)
    return runSystemFileDialog(result, kPathCapacity, title, filter, save, initialPath);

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
  // Hosts answer false from the open call when the user cancels. The host
  // writes into our buffer, and may write into the request too (a larger
  // size, another pointer): only what we handed over counts.
  const bool chosen = owner.openFileSelector(&request);
  if (chosen) owner.closeFileSelector(&request);
  if (!chosen) return 0;
  // A path that fills the buffer without its zero is cut at its end rather
  // than read past it.
  result[kPathCapacity - 1] = 0;
  return result[0] ? 1 : 0;
}

}  // namespace korval
