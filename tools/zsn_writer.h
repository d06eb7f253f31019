// Building .zsn content files: the in-memory tree of a library and its
// encoding into the file layout of content/zsn_format.h. Used by
// `korval pack` and by the tests, which build small fixtures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korval::tools {

struct ZsnSample {
  std::string name;
  float tempo = 120.0f;
  std::int32_t sampleRate = 44100;
  bool stereo = false;
  bool masked = false;
  // Planar frames: all of channel 0, then all of channel 1 for stereo.
  std::vector<std::int16_t> frames;

  std::int32_t length() const {
    return static_cast<std::int32_t>(frames.size() / (stereo ? 2 : 1));
  }
};

struct ZsnSubcategory {
  std::string name;
  std::vector<ZsnSample> samples;
};

struct ZsnCategory {
  std::string name;
  std::vector<ZsnSubcategory> subcategories;
};

struct ZsnLibrary {
  std::int32_t checkValue = 0;
  std::vector<ZsnCategory> categories;
};

// Empty when the tree fits the format (counts, name lengths, frames, file
// size); otherwise a message naming the offending part.
std::string checkZsnLimits(const ZsnLibrary& library);

// The whole file. Names longer than 23 characters are cut; the tree is
// expected to have passed checkZsnLimits.
std::vector<std::uint8_t> encodeZsn(const ZsnLibrary& library);

// Replaces path with bytes in one step (host/platform/atomic_file.h): a
// failed write leaves the old file, or none, and no half-written one.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace korval::tools
