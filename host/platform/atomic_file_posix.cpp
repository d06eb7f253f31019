// AtomicFile's steps on POSIX systems: links followed, open with O_EXCL
// beside the target, fsync, rename over it, then flush the folder so the
// rename itself lasts. Streams are opened without waiting and fed from an
// unnamed file in the temporary folder.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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

TargetKind kindOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return TargetKind::kMissing;
  if (S_ISREG(info.st_mode)) return TargetKind::kRegular;
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return TargetKind::kStream;
  if (S_ISDIR(info.st_mode)) return TargetKind::kFolder;
  return TargetKind::kOther;  // a block device, a socket
}

int openStream(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Checked again on what was opened: the path may have changed since.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Not waiting was for the open only: a reader that is slow to take the
  // bytes is waited for.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int openSpool() {
  const char* folder = std::getenv("TMPDIR");
  const std::string base = folder && folder[0] == '/' ? folder : "/tmp";
  const int fd = ::open(base.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = base + "/.korval-spool.XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

int copyToStream(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0) return errno;
  // A reader that closes its end raises SIGPIPE, which would end the whole
  // process (the host, for a plug-in): held back on this thread while the
  // bytes go out, and taken away again if it came.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  const bool alreadyPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got && error == 0) {
      const ssize_t n = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        error = errno;
      else if (n == 0)
        error = ENOSPC;
      else
        done += n;
    }
    if (error != 0) break;
  }
  if (error == EPIPE && !alreadyPending) {
    const timespec now{0, 0};
    (void)::sigtimedwait(&pipeSignal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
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
