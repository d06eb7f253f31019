// AtomicFile's steps on Windows: the temporary file beside the target
// through the C runtime's descriptors, _commit for the flush and MoveFileEx
// for the replacing rename (rename there refuses an existing target).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "host/platform/atomic_file_steps.h"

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

namespace atomic_file_steps {

const char* const kSeparators = "/\\";
// The ANSI file functions take paths of at most MAX_PATH less the zero.
const std::size_t kLongestPath = MAX_PATH - 1;

unsigned long processId() { return GetCurrentProcessId(); }

// Windows has no links to follow here.
std::string resolvedTarget(const std::string& path) { return path; }

// The new file keeps its own attributes.
bool takeOverFrom(int, const std::string& target) {
  return GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder is refused; anything else that exists is a file to replace
// (MoveFileEx refuses to move over a device or a pipe, so none of those
// is ever replaced).
TargetKind kindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TargetKind::kFolder : TargetKind::kRegular;
}

int openStream(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int openSpool() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof(folder), folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "krv", 0, name) == 0) {
    errno = errnoOfLastError();
    return -1;
  }
  // _O_TEMPORARY removes the file when it is closed.
  return ::_open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT | _O_TRUNC);
}

int copyToStream(int from, int to) {
  if (::_lseek(from, 0, SEEK_SET) != 0) return errno;
  char buffer[1 << 16];
  for (;;) {
    const int got = ::_read(from, buffer, sizeof(buffer));
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (int done = 0; done < got;) {
      const int n = ::_write(to, buffer + done, static_cast<unsigned>(got - done));
      if (n < 0) return errno;
      if (n == 0) return ENOSPC;
      done += n;
    }
  }
}

int openExclusive(const char* path) {
  return ::_open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

long writeSome(int fd, const char* bytes, std::size_t size) {
  // _write takes an unsigned count; a gigabyte at a time is plenty.
  const unsigned chunk = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
  return ::_write(fd, bytes, chunk);
}

int flushToDisk(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

int closeFile(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int moveOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : errnoOfLastError();
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

// MOVEFILE_WRITE_THROUGH has made the move last already.
void flushFolderOf(const std::string&) {}

}  // namespace atomic_file_steps

}  // namespace korval
