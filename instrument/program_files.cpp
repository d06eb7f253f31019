// Loading and saving programs as .fxp files, with and without the dialog.
#include "instrument/program_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/platform/atomic_file.h"
#include "host/platform/input_file.h"
#include "instrument/instrument.h"

namespace korval {

namespace program_file {

namespace {
constexpr std::uint32_t fourCC(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3]));
}
constexpr std::uint32_t kChunkMagic = fourCC("CcnK");
constexpr std::uint32_t kOpaqueProgramMagic = fourCC("FPCh");
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kPluginVersion = 1;
constexpr std::uint32_t kProgramCount = 1;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::uint32_t readBigEndian(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void writeBigEndian(std::uint8_t* p, std::uint32_t value) noexcept {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

void buildHeader(std::uint8_t (&header)[kHeaderSize], const char* reportedName,
                 std::int32_t chunkSize) noexcept {
  std::memset(header, 0, sizeof(header));
  writeBigEndian(header + kChunkMagicOffset, kChunkMagic);
  // The byte-size field stays 0: readers take the sizes from the chunk-size
  // field, and every file this plug-in ever wrote has 0 here.
  writeBigEndian(header + kFormatMagicOffset, kOpaqueProgramMagic);
  writeBigEndian(header + kFormatVersionOffset, kFormatVersion);
  writeBigEndian(header + kPluginIdOffset, static_cast<std::uint32_t>(kUniqueId));
  writeBigEndian(header + kPluginVersionOffset, kPluginVersion);
  writeBigEndian(header + kProgramCountOffset, kProgramCount);
  // A name of 28 characters or more fills the field without a zero.
  const std::size_t length = reportedName ? strnlen(reportedName, kNameFieldSize) : 0;
  std::memcpy(header + kNameOffset, reportedName, length);
  writeBigEndian(header + kChunkSizeOffset, static_cast<std::uint32_t>(chunkSize));
}

bool withProgramEnding(const char* path, char* out, std::size_t capacity) noexcept {
  if (capacity == 0) return false;
  out[0] = 0;
  if (!path) return false;
  const std::size_t length = std::strlen(path);
  constexpr std::size_t kEndingLength = sizeof(kEnding) - 1;
  bool hasEnding = length >= kEndingLength;
  for (std::size_t i = 0; hasEnding && i < kEndingLength; ++i)
    hasEnding = lowerAscii(path[length - kEndingLength + i]) == kEnding[i];
  const std::size_t total = length + (hasEnding ? 0 : kEndingLength);
  if (total + 1 > capacity) return false;
  std::memcpy(out, path, length);
  if (!hasEnding) std::memcpy(out + length, kEnding, kEndingLength);
  out[total] = 0;
  return true;
}

ReadStatus read(const char* path, Body& body) noexcept {
  body.size = 0;
  body.openError = 0;
  std::FILE* file = openRegularFile(path, &body.openError);
  if (!file) return ReadStatus::kNotOpened;
  std::uint8_t header[kHeaderSize] = {};
  // A short file leaves the rest of the header zero.
  const std::size_t got = std::fread(header, 1, sizeof(header), file);
  (void)got;
  if (readBigEndian(header + kChunkMagicOffset) != kChunkMagic ||
      readBigEndian(header + kFormatMagicOffset) != kOpaqueProgramMagic) {
    std::fclose(file);
    return ReadStatus::kNotAProgramFile;
  }
  if (readBigEndian(header + kPluginIdOffset) != static_cast<std::uint32_t>(kUniqueId)) {
    std::fclose(file);
    return ReadStatus::kForeignIdentifier;
  }
  // The field is read unsigned: a "negative" size is just a large one, and
  // neither can make the read exceed the record.
  const std::uint32_t claimed = readBigEndian(header + kChunkSizeOffset);
  const std::size_t wanted =
      std::min<std::uint32_t>(claimed, static_cast<std::uint32_t>(kProgramDataSize));
  body.size = static_cast<std::int32_t>(std::fread(body.bytes, 1, wanted, file));
  std::fclose(file);
  return ReadStatus::kRead;
}

std::string refusal(const char* path, ReadStatus status, const Body& body) {
  const std::string file = path ? path : "";
  switch (status) {
    case ReadStatus::kRead:
      if (whole(body)) return {};
      return file + " holds a program body of " + std::to_string(body.size) + " bytes, not " +
             std::to_string(kProgramDataSize) + ": the file is cut";
    case ReadStatus::kNotOpened:
      return "cannot open " + file + ": " + inputFailureText(body.openError);
    case ReadStatus::kNotAProgramFile:
      return file + " is not a program file";
    case ReadStatus::kForeignIdentifier:
      return file + " is not a KORVAL program (another plug-in's identifier)";
  }
  return file + " cannot be loaded";
}

bool write(const char* path, const std::uint8_t (&header)[kHeaderSize], const void* body,
           std::int32_t bodySize, std::string* error) {
  if (!path || bodySize < 0 || bodySize > kProgramDataSize) return false;
  // Header and body go to the disk in one replacement: a failed save (a
  // full disk, a size limit) leaves the old program whole, never cut.
  std::uint8_t bytes[kFileSize];
  std::memcpy(bytes, header, kHeaderSize);
  if (bodySize > 0) std::memcpy(bytes + kHeaderSize, body, static_cast<std::size_t>(bodySize));
  AtomicFile file;
  if (file.open(path) && file.write(bytes, kHeaderSize + static_cast<std::size_t>(bodySize)) &&
      file.commit())
    return true;
  if (error) *error = file.errorText();
  return false;
}

bool save(const char* path, const ProgramData& record, std::string* error) {
  char target[kPathWithEndingCapacity];
  if (!withProgramEnding(path, target, sizeof(target))) {
    if (error) *error = std::string("the path ") + (path ? path : "") + " is too long";
    return false;
  }
  // The body is the record, copied with its parameters read one by one:
  // the host may write them from its audio thread while the file is
  // written.
  ProgramData body{};
  std::memcpy(body.name, record.name, sizeof(body.name));
  for (int i = 0; i < kParameterCount; ++i) body.parameters[i] = loadParameter(record, i);
  std::memcpy(body.pads, record.pads, sizeof(body.pads));
  char name[sizeof(ProgramData::name) + 1] = {};
  reportedName(record, name);
  std::uint8_t header[kHeaderSize];
  buildHeader(header, name, kProgramDataSize);
  return write(target, header, &body, kProgramDataSize, error);
}

void reportedName(const ProgramData& record, char* text) noexcept {
  // The stored name may come from a chunk without a terminating zero.
  std::size_t n = 0;
  while (n < sizeof(record.name) && record.name[n] != 0) {
    text[n] = record.name[n] == ':' ? '-' : record.name[n];
    ++n;
  }
  text[n < sizeof(record.name) ? n : sizeof(record.name) - 1] = 0;
}

}  // namespace program_file

namespace {
constexpr char kLoadTitle[] = "Load program";
constexpr char kSaveTitle[] = "Save program";
// As the other messages about what the user asked for.
constexpr char kProgramCaption[] = "error";
}  // namespace

void Instrument::loadProgramCommand() {
  char path[kPathCapacity];
  if (host_->chooseFile(path, kLoadTitle, program_file::kFilter, false) != 1 || path[0] == 0)
    return;
  std::string why;
  if (!loadProgram(path, &why))
    showError(kProgramCaption, "The program was not loaded: %s.", why.c_str());
}

void Instrument::saveProgramCommand() {
  char path[kPathCapacity];
  if (host_->chooseFile(path, kSaveTitle, program_file::kFilter, true) != 1 || path[0] == 0) return;
  std::string why;
  if (!saveProgram(path, &why))
    showError(kProgramCaption, "The program was not saved: %s.", why.c_str());
}

bool Instrument::loadProgramFile(const char* path) { return loadProgram(path, nullptr); }

bool Instrument::saveProgramFile(const char* path) { return saveProgram(path, nullptr); }

bool Instrument::loadProgram(const char* path, std::string* why) {
  // What the tool refuses is refused here too, a cut file included: the
  // record would become part file, part the program before it.
  program_file::Body body;
  const program_file::ReadStatus status = program_file::read(path, body);
  if (status != program_file::ReadStatus::kRead || !program_file::whole(body)) {
    if (why) *why = program_file::refusal(path, status, body);
    return false;
  }
  {
    GuardHold hold(guard_);
    voices_.stopAll();
  }
  setState(body.bytes, body.size);
  return true;
}

bool Instrument::saveProgram(const char* path, std::string* why) {
  GuardHold hold(guard_);
  voices_.stopAll();
  return program_file::save(path, program(), why);
}

}  // namespace korval
