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

// What a target is, links followed. Pipes and character devices (a FIFO,
// /dev/stdout, a terminal) are streams: written into, never replaced.
enum class TargetKind { kMissing, kRegular, kStream, kFolder, kOther };
TargetKind kindOf(const std::string& path);
// Opens a stream target for writing without waiting for a reader: a pipe
// that nobody reads fails (ENXIO). Its descriptor, or -1 with errno set.
int openStream(const std::string& path);
// A temporary file of no name, gone once closed, for what a stream is to
// receive: writers may seek in it as in any file. -1 with errno set.
int openSpool();
// Copies everything in from (from its start) to to: 0, or the errno of the
// failure. A reader that went away is a failure (EPIPE), never a signal.
int copyToStream(int from, int to);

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
