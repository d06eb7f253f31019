/*
 * Checks a library tree against the format's limits, encodes it into one byte buffer, and writes
 * such a buffer to disk under a temporary name that then replaces the target. The encoder walks
 * the tree twice, once to size the buffer and once to fill it through helpers that store at given
 * offsets without bounds checks. The limit check has to come first, because the encoder itself
 * tests neither for empty samples nor for offsets beyond 32 bits.
 */
#include "tools/zsn_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "content/zsn_format.h"
#include "host/platform/file_replace.h"

namespace korval::tools {

namespace {

// Stores the low byte first whatever the machine's own order: 0x12345678 becomes 78 56 34 12. The
// buffer must already reach at + 4 bytes.
void putInt32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  out[at + 2] = static_cast<std::uint8_t>(v >> 16);
  out[at + 3] = static_cast<std::uint8_t>(v >> 24);
}

void putFloat(std::vector<std::uint8_t>& out, std::size_t at, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, sizeof(v));
  putInt32(out, at, v);
}

// Writes no terminator of its own: the cut at kNameCapacity - 1 leaves the field's last byte at
// the zero encodeZsn filled it with.
void putName(std::vector<std::uint8_t>& out, std::size_t at, const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), zsn::kNameCapacity - 1);
  std::memcpy(&out[at], name.data(), n);
}

// The mask applies to the whole 16-bit word before it is split into bytes. Guard words pass
// through here too, so they match the frames they repeat.
void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::int16_t frame, bool masked) {
  std::uint16_t w = static_cast<std::uint16_t>(frame);
  if (masked) w = zsn::maskWord(w);
  out[at] = static_cast<std::uint8_t>(w);
  out[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

}  // namespace

// Adds up the file size in 64 bits along the way, so that a total beyond the 32-bit limit can
// still be compared at the end. The first offence found is the one returned.
std::string checkZsnLimits(const ZsnLibrary& library) {
  if (library.categories.size() > static_cast<std::size_t>(zsn::kMaxCategories))
    return "more than " + std::to_string(zsn::kMaxCategories) + " categories";
  std::int64_t bytes = zsn::kHeaderSize;
  for (const ZsnCategory& category : library.categories) {
    if (category.subcategories.size() > static_cast<std::size_t>(zsn::kMaxSubcategories))
      return "category '" + category.name + "' has more than " +
             std::to_string(zsn::kMaxSubcategories) + " subcategories";
    bytes += zsn::kCategoryRecordSize;
    for (const ZsnSubcategory& sub : category.subcategories) {
      if (sub.samples.size() > static_cast<std::size_t>(zsn::kMaxSamples))
        return "subcategory '" + category.name + "/" + sub.name + "' has more than " +
               std::to_string(zsn::kMaxSamples) + " samples";
      bytes += zsn::kSubcategoryRecordSize;
      for (const ZsnSample& sample : sub.samples) {
        const std::string where = category.name + "/" + sub.name + "/" + sample.name;
        if (sample.frames.empty()) return "sample '" + where + "' has no frames";
        // length() halves the count, so 7 words would give 3 frames per channel and leave one
        // over.
        if (sample.stereo && sample.frames.size() % 2 != 0)
          return "sample '" + where + "' has an odd number of stereo words";
        const std::int64_t size = zsn::sampleDataSize(sample.length(), sample.stereo ? 2u : 0u);
        if (size < 0) return "sample '" + where + "' is too long";
        bytes += zsn::kSampleRecordSize + size;
      }
    }
  }
  if (bytes > INT32_MAX) return "the library would exceed 2 GB, the largest file offset";
  return {};
}

std::vector<std::uint8_t> encodeZsn(const ZsnLibrary& library) {
  std::int32_t subcategoryCount = 0;
  std::int32_t sampleCount = 0;
  std::size_t dataBytes = 0;
  for (const ZsnCategory& category : library.categories) {
    for (const ZsnSubcategory& sub : category.subcategories) {
      ++subcategoryCount;
      for (const ZsnSample& sample : sub.samples) {
        ++sampleCount;
        dataBytes +=
            static_cast<std::size_t>(zsn::sampleDataSize(sample.length(), sample.stereo ? 2u : 0u));
      }
    }
  }
  const auto categoryCount = static_cast<std::int32_t>(library.categories.size());
  const std::size_t tables =
      static_cast<std::size_t>(zsn::indexSize(categoryCount, subcategoryCount, sampleCount));
  // Bytes that no put call reaches keep this zero, such as name padding and offsets 44 to 51 of a
  // sample record.
  std::vector<std::uint8_t> out(zsn::kHeaderSize + tables + dataBytes, 0);
  putInt32(out, 0, static_cast<std::uint32_t>(library.checkValue));
  putInt32(out, 4, static_cast<std::uint32_t>(categoryCount));
  putInt32(out, 8, static_cast<std::uint32_t>(subcategoryCount));
  putInt32(out, 12, static_cast<std::uint32_t>(sampleCount));

  // Three tables lie back to back, then the sample data, and each cursor only moves forward.
  // Records store child counts but no parent, so the order is what ties them together: with
  // categories of 2 and 1 subcategories, records 0 and 1 belong to the first and record 2 to the
  // second.
  std::size_t categoryAt = zsn::kHeaderSize;
  std::size_t subAt = categoryAt + zsn::kCategoryRecordSize * library.categories.size();
  std::size_t sampleAt = subAt + zsn::kSubcategoryRecordSize * subcategoryCount;
  std::size_t dataAt = zsn::kHeaderSize + tables;
  for (const ZsnCategory& category : library.categories) {
    putName(out, categoryAt, category.name);
    putInt32(out, categoryAt + 24, static_cast<std::uint32_t>(category.subcategories.size()));
    categoryAt += zsn::kCategoryRecordSize;
    for (const ZsnSubcategory& sub : category.subcategories) {
      putName(out, subAt, sub.name);
      putInt32(out, subAt + 24, static_cast<std::uint32_t>(sub.samples.size()));
      subAt += zsn::kSubcategoryRecordSize;
      for (const ZsnSample& sample : sub.samples) {
        const std::int32_t length = sample.length();
        const std::uint32_t flags =
            (sample.stereo ? kSampleStereo : 0u) | (sample.masked ? kSampleMasked : 0u);
        putName(out, sampleAt, sample.name);
        putFloat(out, sampleAt + 24, sample.tempo);
        putInt32(out, sampleAt + 28, static_cast<std::uint32_t>(sample.sampleRate));
        putInt32(out, sampleAt + 32, static_cast<std::uint32_t>(length));
        // A float holds whole numbers exactly only up to 2^24, so a length of 16777217 is stored
        // here as 16777216.
        putFloat(out, sampleAt + 36, static_cast<float>(length));
        putInt32(out, sampleAt + 40, flags);
        // dataAt still stands on the leading guard word here, so the first real frame lies two
        // bytes further on.
        putInt32(out, sampleAt + 52, static_cast<std::uint32_t>(dataAt));
        sampleAt += zsn::kSampleRecordSize;

        // Guard words around each channel: the last frame before, the
        // first two after, so that the loop wraps for the interpolation.
        for (int c = 0; c < (sample.stereo ? 2 : 1); ++c) {
          const std::int16_t* frames = sample.frames.data() + static_cast<std::size_t>(c) * length;
          // Mono frames a b c become c a b c a b, 12 bytes in all. This must match what
          // sampleDataSize counted, or the writes would not end where the buffer does.
          putWord(out, dataAt, frames[length - 1], sample.masked);
          dataAt += 2;
          for (std::int32_t i = 0; i < length; ++i, dataAt += 2)
            putWord(out, dataAt, frames[i], sample.masked);
          putWord(out, dataAt, frames[0], sample.masked);
          putWord(out, dataAt + 2, frames[length > 1 ? 1 : 0], sample.masked);
          dataAt += 4;
        }
      }
    }
  }
  return out;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  const std::string temporary = temporaryNameBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot create '" + temporary + "': " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool flushed = flushToDisk(file);
  // Runs even after a failed write, so the handle is not leaked. Its result counts because
  // buffered bytes may fail only at this point.
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    error = "cannot write '" + temporary + "'";
    std::remove(temporary.c_str());
    return false;
  }
  if (!replaceFile(temporary, path)) {
    // The message is built before the remove below, which could change errno.
    error = "cannot rename to '" + path + "': " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace korval::tools
