// Sample material for the benchmarks, laid out as the sample cache lays out
// its frames: planar channels, each with one guard word before (a copy of
// the last frame) and two after (copies of frames 0 and 1).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "content/sample_cache.h"

namespace korval::bench {

struct BenchSample {
  std::vector<std::int16_t> block;
  SampleEntry entry{};

  // salt varies the material, so that samples of different voices differ.
  BenchSample(std::int32_t length, bool stereo, std::int32_t sampleRate = 44100, int salt = 0) {
    const int channels = stereo ? 2 : 1;
    block.assign(static_cast<std::size_t>(channels * (length + 3)), 0);
    entry.length = length;
    entry.lengthFloat = static_cast<float>(length);
    entry.sampleRate = sampleRate;
    entry.flags = stereo ? std::uint32_t{kSampleStereo} : 0u;
    entry.refCount = 1;
    entry.data = block.data() + 1;
    for (int c = 0; c < channels; ++c) {
      std::int16_t* f = entry.data + c * (length + 3);
      const double a = 0.013 * (c + 1) * (1.0 + 0.01 * salt);
      for (std::int32_t i = 0; i < length; ++i)
        f[i] = static_cast<std::int16_t>(12000.0 * std::sin(a * i) + 8000.0 * std::sin(0.0007 * i));
      f[-1] = f[length - 1];
      f[length] = f[0];
      f[length + 1] = f[1];
    }
  }
  BenchSample(const BenchSample&) = delete;
  BenchSample& operator=(const BenchSample&) = delete;
};

}  // namespace korval::bench
