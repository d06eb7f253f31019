// WAV output of the render tool through libsndfile: 32-bit float or 24-bit
// integer frames, interleaved, any channel count. The file is written under
// a temporary name and only takes the target's name once complete, so a
// render that fails (a full disk, an interruption) leaves no partial file
// and an older file of that name as it was.
#pragma once

#include <cstdint>
#include <string>

#include "host/platform/atomic_file.h"

namespace korval::tools {

enum class WavSampleFormat { kFloat32, kPcm24 };
enum class WavContainer { kWav, kRf64 };

// Plain WAV keeps its sizes in 32-bit fields: its data ends at 4 GiB less
// the header. A margin covers the header chunks libsndfile writes.
constexpr std::uint64_t kWavDataLimit = 0xFFFFFFFFull - 4096;

// WAV while frames × channels × sample size fits dataLimit bytes, RF64
// (the same layout with 64-bit sizes) beyond.
WavContainer containerFor(std::int64_t frames, int channels, WavSampleFormat format,
                          std::uint64_t dataLimit = kWavDataLimit);

class WavWriter {
 public:
  WavWriter() = default;
  // A writer never closed leaves no file behind.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Answers false with error() set when the file cannot be created.
  bool open(const std::string& path, int channels, int sampleRate, WavSampleFormat format,
            WavContainer container = WavContainer::kWav);
  // frames × channels interleaved values; 24-bit output clips at full scale.
  bool write(const float* interleaved, std::int64_t frames);
  // Completes the file and gives it its name; false with error() set when
  // that fails (then no file is left).
  bool close();
  const std::string& error() const { return error_; }

 private:
  void* file_ = nullptr;  // SNDFILE*
  AtomicFile output_;
  std::string error_;
};

}  // namespace korval::tools
