// The steps AtomicFile takes each platform's own way (POSIX descriptors and
// rename, or the C runtime's descriptors and MoveFileEx on Windows). Those
// below writeSome answer 0, or the errno of their failure.
#pragma once

#include <cstddef>
#include <string>

namespace korval::atomic_file_steps {

// One write of at most size bytes: the count written, or below 0 (errno
// tells why).
long writeSome(int fd, const char* bytes, std::size_t size);
// Flushes the file's data to the disk.
int flushToDisk(int fd);
int closeFile(int fd);
// Renames from over to, replacing a file that is there.
int moveOver(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// Makes a rename into path's folder last (where the platform needs it).
void flushFolderOf(const std::string& path);

}  // namespace korval::atomic_file_steps
