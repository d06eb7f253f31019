// Opening inputs on Windows: the C runtime's open (which never waits on a
// named pipe: one that is busy fails), then GetFileType on the handle, so
// that only a file on a disk is read, never a pipe or a device such as CON.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "host/platform/input_file.h"
#include "host/platform/input_file_steps.h"

namespace korval {

namespace input_file_steps {

int openRegular(const char* path, std::FILE*& file) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return EISDIR;
  file = std::fopen(path, "rb");
  if (!file) return errno;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK) return 0;
  std::fclose(file);
  return kNotARegularFile;
}

}  // namespace input_file_steps

bool identityOf(std::FILE* file, FileIdentity& identity) {
  if (!file) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  identity.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                                            info.nFileSizeLow);
  // In the system's own steps of 100 ns: only compared, never shown.
  identity.modified = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
      info.ftLastWriteTime.dwLowDateTime);
  return true;
}

}  // namespace korval
