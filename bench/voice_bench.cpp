// Rendering cost of the sixteen kernels: 48 voices, each a second of
// looping material, rendered tick by tick as the audio loop does (44 or 45
// frames per call at 44.1 kHz output). Reports
//   channel_frames/s  sample channels × output frames rendered per second
//   realtime_x        seconds of 48-voice output per second of wall time
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_sample.h"
#include "host/platform/fp_modes.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kBlock = 441;  // ten ticks
constexpr int kVoices = kVoiceCount;

void renderKernel(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const bool reverse = (index & 1) != 0;
  const bool stereo = (index & 2) != 0;
  const bool resampled = (index & 4) != 0;
  const bool filtered = (index & 8) != 0;
  // A host at 48 kHz playing 44.1 kHz material resamples; the direct
  // kernels run at the material's own rate.
  const float playbackStep = resampled ? 44100.0f / 48000.0f : 1.0f;

  bench::BenchSample sample(kOutputRate, stereo);
  const float length = sample.entry.lengthFloat;
  std::vector<VoiceSlot> voices(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    VoiceSlot& v = voices[static_cast<std::size_t>(i)];
    v = VoiceSlot{};
    v.state = VoiceState::Sustain;
    v.held = true;
    v.sample = &sample.entry;
    v.targetAmplitude = 0.02f;
    v.amplitude = 0.01f;
    v.sampleEnd = reverse ? 0.0f : length;
    v.sampleStart = reverse ? length : 0.0f;
    v.loopStart = reverse ? length * 0.9f : length * 0.1f;
    v.loopEnd = reverse ? length * 0.1f : length * 0.9f;
    v.position = v.loopStart + 37.0f * i + (reverse ? -0.001 : 0.0);
    v.filterOn = filtered;
    v.filter.sampleRate = 44100.0f;
    v.filter.channels = stereo ? 2 : 1;
    v.filter.type = i % 4;
    v.filter.slope = i % 2;
    v.filter.setResonance(0.7f);
    v.filter.setNoiseAmount(0.21f);
    v.filter.setCutoff(2000.0f + 300.0f * i);
    v.kernel = chooseKernel(reverse, stereo, resampled, filtered);
  }

  const RenderKernel kernel = renderKernel(voices[0].kernel);

  std::vector<std::vector<float>> buffers(kOutputCount, std::vector<float>(kBlock));
  float* outputs[kOutputCount];
  for (int c = 0; c < kOutputCount; ++c) outputs[c] = buffers[static_cast<std::size_t>(c)].data();
  std::uint32_t noiseSeed = kNoiseSeedStart;

  AudioFpModes fpModes;
  for (auto _ : state) {
    for (auto& b : buffers) std::memset(b.data(), 0, sizeof(float) * kBlock);
    // The ten ticks of 441 frames: nine of 44 frames and one of 45.
    std::int32_t offset = 0;
    for (int tick = 0; tick < 10; ++tick) {
      const std::int32_t n = tick == 9 ? 45 : 44;
      for (int i = 0; i < kVoices; ++i) {
        VoiceSlot& v = voices[static_cast<std::size_t>(i)];
        kernel(v, outputs + 2 * (i % 4), offset, n, playbackStep, noiseSeed);
      }
      offset += n;
    }
    benchmark::DoNotOptimize(buffers[0].data());
    benchmark::ClobberMemory();
  }

  const double frames = static_cast<double>(state.iterations()) * kBlock;
  state.counters["channel_frames/s"] =
      benchmark::Counter(frames * kVoices * (stereo ? 2 : 1), benchmark::Counter::kIsRate);
  state.counters["realtime_x"] =
      benchmark::Counter(frames / kOutputRate, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(reverse ? "reverse" : "forward") + (stereo ? " stereo" : " mono") +
                 (resampled ? " resampled" : " direct") + (filtered ? " filtered" : ""));
}

BENCHMARK(renderKernel)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korval
