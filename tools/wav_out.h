// WAV output of the render tool through libsndfile: 32-bit float or 24-bit
// integer frames, interleaved, any channel count.
#pragma once

#include <cstdint>
#include <string>

namespace korval::tools {

enum class WavSampleFormat { kFloat32, kPcm24 };

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Answers false with error() set when the file cannot be created.
  bool open(const std::string& path, int channels, int sampleRate, WavSampleFormat format);
  // frames × channels interleaved values; 24-bit output clips at full scale.
  bool write(const float* interleaved, std::int64_t frames);
  // Answers false when the file could not be completed.
  bool close();
  const std::string& error() const { return error_; }

 private:
  void* file_ = nullptr;  // SNDFILE*
  std::string error_;
};

}  // namespace korval::tools
