// Building .zsn content files: the in-memory tree of a library and its
// encoding into the file layout of content/zsn_format.h. Used by
// `korval pack` and by the tests, which build small fixtures with it.
#pragma once

#include <cstdint>
#include <functional>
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

  // Or, for a long recording, frames that stay in their file until the
  // content file is written, so that no sample is ever held whole:
  // streamedLength frames per channel, handed over one channel at a time.
  // streamChannel(c, put) calls put with channel c's frames in order, in
  // spans, and answers false when the file no longer reads as it did.
  using FrameSink = std::function<bool(const std::int16_t* frames, std::size_t count)>;
  std::function<bool(int channel, const FrameSink& put)> streamChannel;
  std::int32_t streamedLength = 0;
  // Per channel: its last, first and second frame, for the guard words.
  std::int16_t streamedEdges[2][3] = {};

  std::int32_t length() const {
    if (streamChannel) return streamedLength;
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
// expected to have passed checkZsnLimits. Streamed samples are read here;
// one that no longer reads gives an empty result.
std::vector<std::uint8_t> encodeZsn(const ZsnLibrary& library);

// The same file written to path in one replacement, each sample's frames
// passed through in spans (the memory it takes does not grow with the
// samples' lengths). False with error set when a sample cannot be read or
// the file cannot be written; then path keeps its old contents.
bool writeZsn(const std::string& path, const ZsnLibrary& library, std::string& error);

// Replaces path with bytes in one step (host/platform/atomic_file.h): a
// failed write leaves the old file, or none, and no half-written one.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace korval::tools
