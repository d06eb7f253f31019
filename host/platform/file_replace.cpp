/*
 * Names the temporary file by process id, flushes the stdio buffer before fsync, and relies on
 * rename replacing an existing target.
 */
#include "host/platform/file_replace.h"

#include <unistd.h>

namespace korval {

std::string temporaryNameBeside(const std::string& path) {
  return path + ".part" + std::to_string(::getpid());
}

bool flushToDisk(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace korval
