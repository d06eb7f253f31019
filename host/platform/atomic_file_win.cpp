// AtomicFile on Windows: the temporary file beside the target through the C
// runtime's descriptors, _commit for the flush and MoveFileEx for the
// replacing rename (rename there refuses an existing target).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "host/platform/atomic_file.h"

namespace korval {

namespace {

// The C runtime's error number closest to what MoveFileEx reported.
int errnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

}  // namespace

bool AtomicFile::open(const std::string& target) {
  abandon();
  error_ = 0;
  if (target.empty()) return fail(ENOENT);
  target_ = target;

  // The ANSI file functions take paths of at most MAX_PATH less the zero.
  if (!createTemporary(GetCurrentProcessId(), MAX_PATH - 1, [](const char* path) {
        return ::_open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
      }))
    return false;
  replacing_ = GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES;
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return fail(EBADF);
  if (error_ != 0) {
    abandon();
    return false;
  }
  // The data must be on the disk before the move makes it the file.
  if (::_commit(fd_) != 0) fail(errno);
  if (::_close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (error_ == 0 && !MoveFileExA(temporary_.c_str(), target_.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(errnoOfLastError());
  if (error_ != 0) {
    abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
  temporary_.clear();
}

}  // namespace korval
