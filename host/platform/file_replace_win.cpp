/*
 * Names the temporary file by process id, flushes the stdio buffer before _commit, and moves with
 * write-through, returning once the move is on disk.
 */
#include <io.h>
#include <windows.h>

#include "host/platform/file_replace.h"

namespace korval {

std::string temporaryNameBeside(const std::string& path) {
  return path + ".part" + std::to_string(GetCurrentProcessId());
}

bool flushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace korval
