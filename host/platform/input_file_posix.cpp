// Opening inputs on POSIX systems: O_NONBLOCK, so that a FIFO without a
// writer cannot hold the open, then fstat on what was opened, so that no
// other file can slip in between the check and the read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/platform/input_file.h"

namespace korval {

std::FILE* openRegularFile(const char* path, int* error) {
  auto refuse = [error](int why) -> std::FILE* {
    if (error) *error = why;
    return nullptr;
  };
  if (!path) return refuse(ENOENT);
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int why = S_ISDIR(info.st_mode) ? EISDIR : kNotARegularFile;
    ::close(fd);
    return refuse(why);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int why = errno;
    ::close(fd);
    return refuse(why);
  }
  return file;
}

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
