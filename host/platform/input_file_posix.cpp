// Opening inputs on POSIX systems: O_NONBLOCK, so that a FIFO without a
// writer cannot hold the open, then fstat on what was opened, so that no
// other file can slip in between the check and the read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/platform/input_file.h"
#include "host/platform/input_file_steps.h"

namespace korval {

namespace input_file_steps {

int openRegular(const char* path, std::FILE*& file) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return S_ISDIR(info.st_mode) ? EISDIR : kNotARegularFile;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = ::fdopen(fd, "rb");
  if (file) return 0;
  const int why = errno;
  ::close(fd);
  return why;
}

}  // namespace input_file_steps

bool identityOf(std::FILE* file, FileIdentity& identity) {
  struct stat info {};
  if (!file || ::fstat(::fileno(file), &info) != 0) return false;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return true;
}

}  // namespace korval
