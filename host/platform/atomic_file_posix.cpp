// AtomicFile's steps on POSIX systems: links followed, open with O_EXCL
// beside the target, fsync, rename over it, then flush the folder so the
// rename itself lasts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "host/platform/atomic_file_steps.h"

namespace korval {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace atomic_file_steps {

// A dangling link is followed too, so the new file appears where it points.
std::string resolvedTarget(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 16; ++depth) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), link, sizeof(link) - 1);
    if (n <= 0) return current;
    link[n] = 0;
    current = link[0] == '/' ? std::string(link) : folderOf(current) + "/" + link;
  }
  return current;
}

bool takeOverFrom(int fd, const std::string& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return false;
  if (S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
  return true;
}

const char* const kSeparators = "/";
const std::size_t kLongestPath = PATH_MAX - 1;

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

// 0666 lets the umask decide, as for any newly created file.
int openExclusive(const char* path) {
  return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long writeSome(int fd, const char* bytes, std::size_t size) {
  return static_cast<long>(::write(fd, bytes, size));
}

int flushToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int closeFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int moveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

// The rename itself lasts once the folder is flushed.
void flushFolderOf(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
}

}  // namespace atomic_file_steps

}  // namespace korval
