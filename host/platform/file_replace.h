// Replacing a file as one step: the new contents are written under a
// temporary name beside it, flushed to the disk, then moved over the old
// file, so that a crash leaves either the old file or the new one. rename
// on Linux; MoveFileEx on Windows, whose rename refuses an existing target.
// user-interface thread only (file I/O).
#pragma once

#include <cstdio>
#include <string>

namespace korval {

// A temporary name beside path that no other process of the machine uses.
std::string temporaryNameBeside(const std::string& path);
// Flushes an open file's written data to the disk.
bool flushToDisk(std::FILE* file);
// Moves from over to (which may exist); false when that fails.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace korval
