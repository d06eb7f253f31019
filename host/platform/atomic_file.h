// Replacing a file so that it holds either its old bytes or the whole new
// ones, never a part: the new contents go to a temporary file in the same
// folder (so the final rename stays on one file system), are flushed to
// the disk, and only then renamed over the old file. Any failure on the
// way (a full disk, a file-size limit, a failed flush) removes the
// temporary file and leaves the old file as it was.
//
// A target that is a pipe or a character device (a FIFO, /dev/stdout) is
// never replaced: it receives the whole contents on commit, copied from a
// temporary file of no name, and a failed copy (a device that is full, a
// reader gone) is a failed commit. A folder or another kind of special
// file is refused.
// user-interface thread, or any thread of a tool: may block on the disk.
#pragma once

#include <cstddef>
#include <string>

namespace korval {

class AtomicFile {
 public:
  AtomicFile() = default;
  // An uncommitted file is abandoned.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for target. A target that is a symbolic
  // link is resolved, so the file it names is replaced, not the link; an
  // existing target's permission bits carry over to the new file. A
  // stream target is opened here, so that a pipe nobody reads fails
  // before anything is written.
  bool open(const std::string& target);
  // The temporary file, open for reading and writing, for writers that
  // want the descriptor itself (for example an audio-file library that
  // seeks back to fill in its header); -1 when not open.
  int descriptor() const { return fd_; }
  // Appends size bytes at the descriptor's position.
  bool write(const void* data, std::size_t size);
  // Flushes the temporary file to the disk, closes it and renames it over
  // the target (or copies it into a stream target). False (and the
  // temporary file gone) on any failure, or after any failed write.
  bool commit();
  // Closes and removes the temporary file; the target stays as it was.
  void abandon();
  // For writers that use descriptor() directly: records their failure (an
  // errno), so that commit refuses and errorText tells why.
  void noteFailure(int error) { fail(error); }

  // The errno of the first failure, 0 while there was none.
  int errorNumber() const { return error_; }
  // A sentence for the user naming the target and what went wrong.
  std::string errorText() const;

 private:
  bool fail(int error);
  bool openStreamTarget();
  // Creates the hidden temporary file beside target_, its name unique per
  // process and call so that two writers never share one (the last rename
  // wins), its path no longer than the platform's file functions take.
  bool createTemporary();

  int fd_ = -1;
  int stream_ = -1;  // the target itself, when it is a stream
  int error_ = 0;
  bool replacing_ = false;
  bool unwritableKind_ = false;  // neither a file, a stream nor missing
  bool copyFailed_ = false;      // a stream target may hold part of the file
  std::string target_;
  std::string temporary_;
};

// The whole of data as the new contents of path, through an AtomicFile.
// On failure *errorNumber (when given) holds the errno.
bool replaceFileContents(const std::string& path, const void* data, std::size_t size,
                         int* errorNumber = nullptr);

}  // namespace korval
