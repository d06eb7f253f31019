// The steps AtomicFile takes each platform's own way (POSIX descriptors and
// rename, or the C runtime's descriptors and MoveFileEx on Windows). Those
// below writeSome answer 0, or the errno of their failure.
#pragma once

#include <cstddef>
#include <string>

namespace korval::atomic_file_steps {

// The characters that end a folder in a path.
extern const char* const kSeparators;
// The longest path the file functions take, in characters.
extern const std::size_t kLongestPath;
unsigned long processId();
// The file a symbolic link finally names; the path itself otherwise.
std::string resolvedTarget(const std::string& path);
// Whether target exists; where it does, the new file at fd takes what it
// may keep of it (its permission bits on POSIX systems).
bool takeOverFrom(int fd, const std::string& target);
// Creates path for reading and writing, failing when it exists (errno
// EEXIST): its descriptor, or -1 with errno set.
int openExclusive(const char* path);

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
