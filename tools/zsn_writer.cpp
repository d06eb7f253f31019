#include "tools/zsn_writer.h"

#include <cstring>
#include <functional>

#include "content/zsn_format.h"
#include "host/platform/atomic_file.h"

namespace korval::tools {

namespace {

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

void putName(std::vector<std::uint8_t>& out, std::size_t at, const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), zsn::kNameCapacity - 1);
  std::memcpy(&out[at], name.data(), n);
}

void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::int16_t frame, bool masked) {
  std::uint16_t w = static_cast<std::uint16_t>(frame);
  if (masked) w = zsn::maskWord(w);
  out[at] = static_cast<std::uint8_t>(w);
  out[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

}  // namespace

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
        if (sample.length() < 1) return "sample '" + where + "' has no frames";
        if (!sample.streamChannel && sample.stereo && sample.frames.size() % 2 != 0)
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

namespace {

// Writes the file to put: the header and the tables first, then each
// sample's channels with their guard words, in the order of the tables.
bool emitZsn(const ZsnLibrary& library,
             const std::function<bool(const std::uint8_t*, std::size_t)>& put, std::string& error) {
  std::int32_t subcategoryCount = 0;
  std::int32_t sampleCount = 0;
  for (const ZsnCategory& category : library.categories) {
    for (const ZsnSubcategory& sub : category.subcategories) {
      ++subcategoryCount;
      sampleCount += static_cast<std::int32_t>(sub.samples.size());
    }
  }
  const auto categoryCount = static_cast<std::int32_t>(library.categories.size());
  const std::size_t tables =
      static_cast<std::size_t>(zsn::indexSize(categoryCount, subcategoryCount, sampleCount));
  std::vector<std::uint8_t> index(zsn::kHeaderSize + tables, 0);
  putInt32(index, 0, static_cast<std::uint32_t>(library.checkValue));
  putInt32(index, 4, static_cast<std::uint32_t>(categoryCount));
  putInt32(index, 8, static_cast<std::uint32_t>(subcategoryCount));
  putInt32(index, 12, static_cast<std::uint32_t>(sampleCount));

  std::size_t categoryAt = zsn::kHeaderSize;
  std::size_t subAt = categoryAt + zsn::kCategoryRecordSize * library.categories.size();
  std::size_t sampleAt = subAt + zsn::kSubcategoryRecordSize * subcategoryCount;
  std::size_t dataAt = zsn::kHeaderSize + tables;
  for (const ZsnCategory& category : library.categories) {
    putName(index, categoryAt, category.name);
    putInt32(index, categoryAt + 24, static_cast<std::uint32_t>(category.subcategories.size()));
    categoryAt += zsn::kCategoryRecordSize;
    for (const ZsnSubcategory& sub : category.subcategories) {
      putName(index, subAt, sub.name);
      putInt32(index, subAt + 24, static_cast<std::uint32_t>(sub.samples.size()));
      subAt += zsn::kSubcategoryRecordSize;
      for (const ZsnSample& sample : sub.samples) {
        const std::int32_t length = sample.length();
        const std::uint32_t flags =
            (sample.stereo ? kSampleStereo : 0u) | (sample.masked ? kSampleMasked : 0u);
        putName(index, sampleAt, sample.name);
        putFloat(index, sampleAt + 24, sample.tempo);
        putInt32(index, sampleAt + 28, static_cast<std::uint32_t>(sample.sampleRate));
        putInt32(index, sampleAt + 32, static_cast<std::uint32_t>(length));
        putFloat(index, sampleAt + 36, static_cast<float>(length));
        putInt32(index, sampleAt + 40, flags);
        putInt32(index, sampleAt + 52, static_cast<std::uint32_t>(dataAt));
        sampleAt += zsn::kSampleRecordSize;
        dataAt += static_cast<std::size_t>(zsn::sampleDataSize(length, sample.stereo ? 2u : 0u));
      }
    }
  }
  if (!put(index.data(), index.size())) return false;

  std::vector<std::uint8_t> words;
  auto putWords = [&](const std::int16_t* frames, std::size_t count, bool masked) {
    words.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) putWord(words, i * 2, frames[i], masked);
    return put(words.data(), words.size());
  };
  for (const ZsnCategory& category : library.categories) {
    for (const ZsnSubcategory& sub : category.subcategories) {
      for (const ZsnSample& sample : sub.samples) {
        const std::int32_t length = sample.length();
        // Guard words around each channel: the last frame before, the
        // first two after, so that the loop wraps for the interpolation.
        for (int c = 0; c < (sample.stereo ? 2 : 1); ++c) {
          std::int16_t last, first, second;
          if (sample.streamChannel) {
            last = sample.streamedEdges[c][0];
            first = sample.streamedEdges[c][1];
            second = sample.streamedEdges[c][2];
          } else {
            const std::int16_t* frames =
                sample.frames.data() + static_cast<std::size_t>(c) * length;
            last = frames[length - 1];
            first = frames[0];
            second = frames[length > 1 ? 1 : 0];
          }
          if (!putWords(&last, 1, sample.masked)) return false;
          if (sample.streamChannel) {
            std::size_t passed = 0;
            bool written = true;
            const bool read =
                sample.streamChannel(c, [&](const std::int16_t* frames, std::size_t count) {
                  passed += count;
                  if (passed > static_cast<std::size_t>(length)) return false;
                  written = putWords(frames, count, sample.masked);
                  return written;
                });
            if (!written) return false;
            if (!read || passed != static_cast<std::size_t>(length)) {
              if (error.empty())
                error = "sample '" + category.name + "/" + sub.name + "/" + sample.name +
                        "' no longer reads as it did";
              return false;
            }
          } else {
            const std::int16_t* frames =
                sample.frames.data() + static_cast<std::size_t>(c) * length;
            if (!putWords(frames, static_cast<std::size_t>(length), sample.masked)) return false;
          }
          const std::int16_t after[2] = {first, second};
          if (!putWords(after, 2, sample.masked)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodeZsn(const ZsnLibrary& library) {
  std::vector<std::uint8_t> out;
  std::string error;
  const bool whole = emitZsn(
      library,
      [&](const std::uint8_t* bytes, std::size_t size) {
        out.insert(out.end(), bytes, bytes + size);
        return true;
      },
      error);
  if (!whole) out.clear();
  return out;
}

bool writeZsn(const std::string& path, const ZsnLibrary& library, std::string& error) {
  AtomicFile file;
  if (!file.open(path)) {
    error = file.errorText();
    return false;
  }
  // Written in spans of a quarter megabyte, not word by word.
  std::vector<std::uint8_t> buffer;
  buffer.reserve(1 << 18);
  auto flush = [&] {
    const bool ok = file.write(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
  };
  const bool emitted = emitZsn(
      library,
      [&](const std::uint8_t* bytes, std::size_t size) {
        if (buffer.size() + size > buffer.capacity() && !flush()) return false;
        if (size > buffer.capacity()) return file.write(bytes, size);
        buffer.insert(buffer.end(), bytes, bytes + size);
        return true;
      },
      error);
  if (emitted && flush() && file.commit()) return true;
  if (error.empty()) error = file.errorText();
  return false;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  AtomicFile file;
  if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
  error = file.errorText();
  return false;
}

}  // namespace korval::tools
