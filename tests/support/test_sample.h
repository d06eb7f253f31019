// A sample entry built by hand, laid out as the sample cache lays out its
// frames: planar channels, each with one guard word before (a copy of the
// last frame) and two after (copies of frames 0 and 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/sample_cache.h"

namespace korval::test {

// Whether this processor runs the wide kernel set (AVX2 and fused
// multiply-add); tests of both sets leave the wide one out where it cannot.
inline bool wideSetRuns() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The kernel's name as its features spell it, for the trace of a failure.
inline std::string kernelName(int index) {
  return std::string("render") + (index & 1 ? "Reverse" : "Forward") +
         (index & 2 ? "Stereo" : "Mono") + (index & 4 ? "Resampled" : "Direct") +
         (index & 8 ? "Filtered" : "");
}

struct TestSample {
  std::vector<std::int16_t> block;
  SampleEntry entry{};

  // channels: one vector of frames per channel (one or two, equal lengths).
  explicit TestSample(const std::vector<std::vector<std::int16_t>>& channels,
                      std::int32_t sampleRate = 44100) {
    const auto length = static_cast<std::int32_t>(channels[0].size());
    const auto stride = static_cast<std::size_t>(length + 3);
    block.assign(stride * channels.size(), 0);
    entry.sampleRate = sampleRate;
    entry.length = length;
    entry.lengthFloat = static_cast<float>(length);
    entry.flags = channels.size() == 2 ? std::uint32_t{kSampleStereo} : 0u;
    entry.refCount = 1;
    entry.data = block.data() + 1;
    for (std::size_t c = 0; c < channels.size(); ++c) {
      std::int16_t* f = entry.data + c * stride;
      for (std::int32_t i = 0; i < length; ++i) f[i] = channels[c][static_cast<std::size_t>(i)];
      f[-1] = f[length - 1];
      f[length] = f[0];
      f[length + 1] = length > 1 ? f[1] : f[0];
    }
  }
  TestSample(const TestSample&) = delete;
  TestSample& operator=(const TestSample&) = delete;

  std::int16_t frame(int channel, std::int32_t i) const {
    return entry
        .data[static_cast<std::size_t>(channel) * static_cast<std::size_t>(entry.length + 3) + i];
  }
};

// Frames that differ a lot from their neighbours, so that reading one frame
// early or late, or the other channel, shows at once.
inline std::vector<std::int16_t> scrambledFrames(std::int32_t length, std::uint32_t salt) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(length));
  std::uint32_t x = 2463534242u ^ salt;
  for (auto& f : frames) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    f = static_cast<std::int16_t>(static_cast<std::int32_t>(x % 60001u) - 30000);
  }
  return frames;
}

}  // namespace korval::test
