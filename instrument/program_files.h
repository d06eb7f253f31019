// Program files: the VST 2 program-file layout with an opaque chunk
// ("CcnK" ... "FPCh"), whose body is the 4064-byte program record. The
// header integers are big-endian; the body is the record as it is in
// memory. The instrument's load and save commands use these functions, and
// so does the `korval program` tool, so there is one reader and one writer.
//
// Plain functions on buffers and files; user-interface thread (they do
// file I/O).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "program/program_data.h"

namespace korval::program_file {

constexpr int kHeaderSize = 60;
constexpr int kNameFieldSize = 28;
constexpr int kFileSize = kHeaderSize + kProgramDataSize;  // 4124

constexpr std::size_t kChunkMagicOffset = 0;
constexpr std::size_t kByteSizeOffset = 4;
constexpr std::size_t kFormatMagicOffset = 8;
constexpr std::size_t kFormatVersionOffset = 12;
constexpr std::size_t kPluginIdOffset = 16;
constexpr std::size_t kPluginVersionOffset = 20;
constexpr std::size_t kProgramCountOffset = 24;
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kChunkSizeOffset = 56;

constexpr char kFilter[] = "KORVAL programs|fxp|";
constexpr char kEnding[] = ".fxp";

// Room for a chosen path plus the ending that saving may append.
constexpr std::size_t kPathWithEndingCapacity = 260 + sizeof(kEnding);

std::uint32_t readBigEndian(const std::uint8_t* p) noexcept;
void writeBigEndian(std::uint8_t* p, std::uint32_t value) noexcept;

// The 60 header bytes for a program of the given reported name (already
// with ':' replaced) and chunk size.
void buildHeader(std::uint8_t (&header)[kHeaderSize], const char* reportedName,
                 std::int32_t chunkSize) noexcept;

// Copies path into out, appending ".fxp" unless the path already ends in it
// (in any case); a path shorter than the ending always gets it. Answers
// false, with out empty, when the result would not fit.
bool withProgramEnding(const char* path, char* out, std::size_t capacity) noexcept;

enum class ReadStatus {
  kRead,              // body holds `size` bytes of the file's body
  kNotOpened,         // the file could not be opened (Body::openError tells why)
  kNotAProgramFile,   // no program-file header ("CcnK", then "FPCh")
  kForeignIdentifier  // the file belongs to another plug-in
};

struct Body {
  std::uint8_t bytes[kProgramDataSize];
  std::int32_t size;  // 0..4064
  int openError;      // with kNotOpened: an errno, or a refusal of host/platform/input_file.h
};

// Reads a program file; only a regular file is opened (a pipe or a device
// is refused, never waited on). Missing header bytes count as zero, so a
// short file has no header. The chunk-size field comes from the file, so it
// only ever limits the read: at most 4064 body bytes are read whatever it
// says, and nothing is allocated for it.
ReadStatus read(const char* path, Body& body) noexcept;

// Whether a read body is the whole record; a shorter one is a cut file.
inline bool whole(const Body& body) noexcept { return body.size == kProgramDataSize; }

// Why the file read so cannot be loaded, as a sentence that names it (a cut
// body included); empty when it can.
std::string refusal(const char* path, ReadStatus status, const Body& body);

// Writes header and body to path as given (no ending added) in one
// replacement; answers whether the whole file was written. On failure an
// existing file at path keeps its old bytes and nothing else is left, and
// *error (when given) says what went wrong.
bool write(const char* path, const std::uint8_t (&header)[kHeaderSize], const void* body,
           std::int32_t bodySize, std::string* error = nullptr);

// The name as hosts and program files show it: ':' as '-', at most 23
// characters and its zero into text.
void reportedName(const ProgramData& record, char* text) noexcept;

// Writes record as a program file at path, with ".fxp" appended unless it
// ends in it; the same as write with the record's own header (*error,
// when given, says what went wrong).
bool save(const char* path, const ProgramData& record, std::string* error = nullptr);

}  // namespace korval::program_file
