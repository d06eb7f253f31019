// AtomicFile on every platform: the temporary file's name, the bookkeeping
// of the first failure, the write loop, the order of the steps and the
// sentence that tells the user. The steps themselves are each platform's
// (atomic_file_steps.h).
#include "host/platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/platform/atomic_file_steps.h"

namespace korval {

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open(const std::string& target) {
  abandon();
  error_ = 0;
  replacing_ = false;
  unwritableKind_ = false;
  copyFailed_ = false;
  if (target.empty()) return fail(ENOENT);
  using atomic_file_steps::TargetKind;
  switch (atomic_file_steps::kindOf(target)) {
    case TargetKind::kStream:
      // The path as given: the system follows its links itself, also those
      // that name no file on the disk (/dev/stdout on a pipe).
      target_ = target;
      return openStreamTarget();
    case TargetKind::kFolder:
      target_ = target;
      return fail(EISDIR);
    case TargetKind::kOther:
      target_ = target;
      unwritableKind_ = true;
      return fail(EINVAL);
    case TargetKind::kMissing:
    case TargetKind::kRegular:
      break;
  }
  target_ = atomic_file_steps::resolvedTarget(target);
  if (!createTemporary()) return false;
  replacing_ = atomic_file_steps::takeOverFrom(fd_, target_);
  return true;
}

bool AtomicFile::openStreamTarget() {
  stream_ = atomic_file_steps::openStream(target_);
  if (stream_ < 0) return fail(errno);
  fd_ = atomic_file_steps::openSpool();
  if (fd_ < 0) {
    const int error = errno;
    abandon();
    return fail(error);
  }
  return true;
}

bool AtomicFile::createTemporary() {
  static std::atomic<unsigned> sequence{0};
  const std::size_t slash = target_.find_last_of(atomic_file_steps::kSeparators);
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), ".%lu.%u.tmp", atomic_file_steps::processId(),
                  sequence.fetch_add(1));
    // A name near the file system's limit, or a path near the longest one,
    // leaves no room for the suffix: the temporary file takes a shorter
    // part of the name.
    const std::size_t around = folder.size() + 1 + std::strlen(suffix);
    const std::size_t room =
        atomic_file_steps::kLongestPath > around ? atomic_file_steps::kLongestPath - around : 0;
    temporary_ =
        folder + "." + name.substr(0, std::min<std::size_t>({name.size(), 200, room})) + suffix;
    fd_ = atomic_file_steps::openExclusive(temporary_.c_str());
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  const int error = errno != 0 ? errno : EEXIST;
  temporary_.clear();
  return fail(error);
}

bool AtomicFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return fail(EBADF);
  if (error_ != 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long n = atomic_file_steps::writeSome(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return fail(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return fail(EBADF);
  if (error_ != 0) {
    abandon();
    return false;
  }
  if (stream_ >= 0) {
    if (const int error = atomic_file_steps::copyToStream(fd_, stream_)) {
      fail(error);
      copyFailed_ = true;
    }
    // A device reports some failures only when it is closed.
    if (const int error = atomic_file_steps::closeFile(stream_)) fail(error);
    stream_ = -1;
    abandon();
    return error_ == 0;
  }
  // The data must be on the disk before the rename makes it the file:
  // otherwise a crash soon after could leave the new name on empty blocks.
  if (const int error = atomic_file_steps::flushToDisk(fd_)) fail(error);
  if (const int error = atomic_file_steps::closeFile(fd_)) fail(error);
  fd_ = -1;
  if (error_ == 0)
    if (const int error = atomic_file_steps::moveOver(temporary_, target_)) fail(error);
  if (error_ != 0) {
    abandon();
    return false;
  }
  temporary_.clear();
  // The new file is in place whether or not this lasting flush succeeds.
  atomic_file_steps::flushFolderOf(target_);
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) atomic_file_steps::closeFile(fd_);
  fd_ = -1;
  if (stream_ >= 0) atomic_file_steps::closeFile(stream_);
  stream_ = -1;
  if (!temporary_.empty()) atomic_file_steps::removeFile(temporary_);
  temporary_.clear();
}

std::string AtomicFile::errorText() const {
  const std::string why = error_ == ENOSPC   ? "the disk is full"
                          : error_ == EFBIG  ? "the file is larger than this process may write"
                          : error_ == EISDIR ? "it is a folder"
                          : unwritableKind_  ? "it is neither a file, a pipe nor a character device"
                          : error_ == ENXIO  ? "it is a pipe that nothing reads from"
                          : error_ == EPIPE  ? "the program reading from it stopped reading"
                                             : std::strerror(error_ != 0 ? error_ : EIO);
  return "cannot write " + target_ + ": " + why +
         (replacing_    ? "; the old file is unchanged"
          : copyFailed_ ? "; what it received is incomplete"
                        : "; nothing was written");
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t size,
                         int* errorNumber) {
  AtomicFile file;
  const bool ok = file.open(path) && file.write(data, size) && file.commit();
  if (errorNumber) *errorNumber = ok ? 0 : file.errorNumber();
  return ok;
}

}  // namespace korval
