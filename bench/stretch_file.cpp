// korval-stretch-file: prepares a 16-bit WAV file as the sample cache
// prepares a pad's frames (the same stretcher, engine options and window)
// and writes the result, so that a whole process of ours can be timed
// against a whole process of Rubber Band's command-line tool on the same
// file (scripts/bench-stretch-vs-cli.sh).
//
//   korval-stretch-file IN.wav OUT.wav OWN_TEMPO TEMPO MODE SEMITONES FORMANTS
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "content/sample_prepare.h"
#include "tools/wav_out.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s IN.wav OUT.wav OWN_TEMPO TEMPO MODE SEMITONES FORMANTS\n",
                 argv[0]);
    return 2;
  }
  SF_INFO info{};
  SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
  if (in == nullptr || info.channels < 1 || info.channels > 2 || info.frames <= 0 ||
      info.frames > korval::kMaxPreparedFrames) {
    std::fprintf(stderr, "%s: cannot read a mono or stereo sample from it\n", argv[1]);
    if (in) sf_close(in);
    return 1;
  }
  const auto length = static_cast<std::int32_t>(info.frames);
  const int channels = info.channels;
  std::vector<std::int16_t> interleaved(static_cast<std::size_t>(length) * channels);
  const sf_count_t got = sf_readf_short(in, interleaved.data(), info.frames);
  sf_close(in);
  if (got != info.frames) {
    std::fprintf(stderr, "%s: short read\n", argv[1]);
    return 1;
  }
  // The cache's layout: planar, one guard word before each channel and two
  // after.
  const std::size_t stride = static_cast<std::size_t>(length) + 3;
  std::vector<std::int16_t> planar(stride * channels);
  for (int c = 0; c < channels; ++c) {
    std::int16_t* f = planar.data() + 1 + c * stride;
    for (std::int32_t i = 0; i < length; ++i)
      f[i] = interleaved[static_cast<std::size_t>(i) * channels + c];
    f[-1] = f[length - 1];
    f[length] = f[0];
    f[length + 1] = length > 1 ? f[1] : f[0];
  }

  korval::PadSource key{};
  key.tempo = static_cast<float>(std::atof(argv[4]));
  key.stretchMode = std::atoi(argv[5]);
  key.semitones = std::atoi(argv[6]);
  key.formants = static_cast<std::uint8_t>(std::atoi(argv[7]));
  korval::PreparedFrames out;
  if (!korval::prepareFrames(planar.data() + 1, length, channels, info.samplerate,
                             static_cast<float>(std::atof(argv[3])), key, out)) {
    std::fprintf(stderr, "preparation refused\n");
    return 1;
  }
  const std::size_t outStride = static_cast<std::size_t>(out.length) + 3;
  std::vector<float> frames(static_cast<std::size_t>(out.length) * channels);
  for (std::int32_t i = 0; i < out.length; ++i)
    for (int c = 0; c < channels; ++c)
      frames[static_cast<std::size_t>(i) * channels + c] = out.data[c * outStride + i] / 32768.0f;
  std::free(out.data - 1);
  korval::tools::WavWriter writer;
  if (!writer.open(argv[2], channels, info.samplerate, korval::tools::WavSampleFormat::kPcm24) ||
      !writer.write(frames.data(), out.length) || !writer.close()) {
    std::fprintf(stderr, "%s: %s\n", argv[2], writer.error().c_str());
    return 1;
  }
  return 0;
}
