// AtomicFile on POSIX systems: open with O_EXCL beside the target, fsync,
// rename over it, then flush the folder so the rename itself lasts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/platform/atomic_file.h"

namespace korval {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a symbolic link finally names; the path itself otherwise. A
// dangling link is followed too, so the new file appears where it points.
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

}  // namespace

bool AtomicFile::open(const std::string& target) {
  abandon();
  error_ = 0;
  if (target.empty()) return fail(ENOENT);
  target_ = resolvedTarget(target);

  // 0666 lets the umask decide, as for any newly created file.
  if (!createTemporary(static_cast<unsigned long>(::getpid()), PATH_MAX - 1, [](const char* path) {
        return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      }))
    return false;
  struct stat old {};
  replacing_ = ::stat(target_.c_str(), &old) == 0;
  if (replacing_ && S_ISREG(old.st_mode)) (void)::fchmod(fd_, old.st_mode & 07777);
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return fail(EBADF);
  if (error_ != 0) {
    abandon();
    return false;
  }
  // The data must be on the disk before the rename makes it the file:
  // otherwise a crash soon after could leave the new name on empty blocks.
  if (::fsync(fd_) != 0) fail(errno);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  if (error_ != 0) {
    abandon();
    return false;
  }
  temporary_.clear();
  // The rename itself lasts once the folder is flushed; the new file is in
  // place whether or not that flush succeeds.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace korval
