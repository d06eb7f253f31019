// Opening a file to read it, as every reader of the plug-in and the tool
// does: only a regular file (or a link to one) is read. A pipe, a device or
// a folder is refused at once, never waited on (opening or reading a pipe
// that nobody writes into would hang the thread for good, and a device
// such as /dev/zero never ends).
// Any thread; the open and the status query do not wait on the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korval {

// Why an input was refused: an errno value, or one of these.
constexpr int kNotARegularFile = -1;  // a pipe, a device, a socket
constexpr int kLargerThanAllowed = -2;

// Opens path for binary reading when it names a regular file; null
// otherwise, with *error (when given) telling why.
std::FILE* openRegularFile(const char* path, int* error = nullptr);

// Tells one version of a file from another: the file itself (device and
// inode number, or on Windows volume and file index), its size and when it
// was last changed, as finely as the system keeps it (nanoseconds, or on
// Windows steps of 100 ns). A file replaced by another of the same size
// within the same second still differs. A plain record without padding,
// so that records holding it may be compared byte for byte.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
  std::int64_t size;
  std::int64_t modified;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file; false when the system cannot tell it.
bool identityOf(std::FILE* file, FileIdentity& identity);

// The whole of a regular file of at most limit bytes, in bytes. False with
// *error (when given) set otherwise; a larger file is kLargerThanAllowed,
// found without reading more than limit bytes and one read buffer of it.
bool readRegularFile(const char* path, std::size_t limit, std::string& bytes, int* error = nullptr);

// Why reading path failed, for the user: "it is a folder", "it is not a
// regular file (a pipe or a device)", "No such file or directory" ...
std::string inputFailureText(int error);

}  // namespace korval
