#include "tools/wav_out.h"

#include <sndfile.h>

#include <cerrno>

namespace korval::tools {

WavContainer containerFor(std::int64_t frames, int channels, WavSampleFormat format,
                          std::uint64_t dataLimit) {
  const std::uint64_t bytesPerValue = format == WavSampleFormat::kFloat32 ? 4 : 3;
  const std::uint64_t values =
      static_cast<std::uint64_t>(frames > 0 ? frames : 0) * static_cast<std::uint64_t>(channels);
  return values > dataLimit / bytesPerValue ? WavContainer::kRf64 : WavContainer::kWav;
}

WavWriter::~WavWriter() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
  output_.abandon();
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate, WavSampleFormat format,
                     WavContainer container) {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
  if (!output_.open(path)) {
    error_ = output_.errorText();
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  // More than two channels need the extensible header, or readers guess
  // the speaker layout; RF64 writes that header of its own accord.
  const int major = container == WavContainer::kRf64 ? SF_FORMAT_RF64
                    : channels > 2                   ? SF_FORMAT_WAVEX
                                                     : SF_FORMAT_WAV;
  info.format = major | (format == WavSampleFormat::kFloat32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
  // libsndfile writes through the temporary file's descriptor and leaves
  // closing it to the atomic file, which flushes and renames it.
  errno = 0;
  SNDFILE* file = sf_open_fd(output_.descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (!file) {
    // A header that cannot be written (a full disk) leaves errno set.
    if (errno != 0) {
      output_.noteFailure(errno);
      error_ = output_.errorText();
    } else {
      error_ = "cannot write " + path + ": " + sf_strerror(nullptr);
    }
    output_.abandon();
    return false;
  }
  // Integer output clips instead of wrapping a loud peak to the other rail.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  // The PEAK chunk carries the time of writing; without it the same render
  // gives the same file, byte for byte.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  file_ = file;
  return true;
}

bool WavWriter::write(const float* interleaved, std::int64_t frames) {
  auto* file = static_cast<SNDFILE*>(file_);
  if (!file) return false;
  errno = 0;
  if (sf_writef_float(file, interleaved, frames) != frames) {
    output_.noteFailure(errno != 0 ? errno : EIO);
    error_ = output_.errorText();
    return false;
  }
  return true;
}

bool WavWriter::close() {
  auto* file = static_cast<SNDFILE*>(file_);
  file_ = nullptr;
  if (!file) return false;
  errno = 0;
  // sf_close writes the final sizes into the header.
  if (sf_close(file) != 0) output_.noteFailure(errno != 0 ? errno : EIO);
  if (!output_.commit()) {
    error_ = output_.errorText();
    return false;
  }
  return true;
}

}  // namespace korval::tools
