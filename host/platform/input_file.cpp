// Reading a whole regular file within a bound, and the words for why an
// input was refused; the opening itself is each platform's.
#include "host/platform/input_file.h"

#include <cerrno>
#include <cstring>

#include "host/platform/input_file_steps.h"

namespace korval {

// A null path reads as ENOENT and never reaches openRegular. On success *error is set to 0.
std::FILE* openRegularFile(const char* path, int* error) {
  std::FILE* file = nullptr;
  const int why = path ? input_file_steps::openRegular(path, file) : ENOENT;
  if (why != 0) file = nullptr;
  if (error) *error = why;
  return file;
}

bool readRegularFile(const char* path, std::size_t limit, std::string& bytes, int* error) {
  bytes.clear();
  std::FILE* file = openRegularFile(path, error);
  if (!file) return false;
  char buffer[16384];
  int failure = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    // Bytes are appended only after this check, so the subtraction cannot wrap below zero. With a
    // limit of 20000, the first 16384 bytes leave 3616, and a second read of 3617 is refused.
    if (got > limit - bytes.size()) {
      failure = kLargerThanAllowed;
      break;
    }
    bytes.append(buffer, got);
    // A short read means the end or an error. errno is taken before fclose can change it, and EIO
    // stands in for 0 so that the failure still counts.
    if (got < sizeof(buffer)) {
      if (std::ferror(file)) failure = errno != 0 ? errno : EIO;
      break;
    }
  }
  std::fclose(file);
  if (failure != 0) {
    bytes.clear();
    if (error) *error = failure;
    return false;
  }
  return true;
}

std::string inputFailureText(int error) {
  switch (error) {
    case kNotARegularFile:
      return "it is not a regular file (a pipe or a device, say)";
    case kLargerThanAllowed:
      return "it is larger than any such file can be";
    case EISDIR:
      return "it is a folder";
    default:
      return std::strerror(error != 0 ? error : EIO);
  }
}

}  // namespace korval
