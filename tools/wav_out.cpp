#include "tools/wav_out.h"

#include <sndfile.h>

namespace korval::tools {

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int channels, int sampleRate,
                     WavSampleFormat format) {
  close();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  // More than two channels need the extensible header, or readers guess
  // the speaker layout.
  info.format = (channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                (format == WavSampleFormat::kFloat32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error_ = "cannot write " + path + ": " + sf_strerror(nullptr);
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
  if (sf_writef_float(file, interleaved, frames) != frames) {
    error_ = std::string("write failed: ") + sf_strerror(file);
    return false;
  }
  return true;
}

bool WavWriter::close() {
  auto* file = static_cast<SNDFILE*>(file_);
  file_ = nullptr;
  if (!file) return true;
  return sf_close(file) == 0;
}

}  // namespace korval::tools
