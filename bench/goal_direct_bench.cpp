// 48 sustained direct stereo voices, each on its own second of material,
// rendered in 1 ms ticks as the audio loop renders them, against the plain
// loop that only converts and accumulates the same number of frames (with
// software prefetch of the next tick's frames, the best such a loop does on
// 96 interleaved streams). The two alternate within every iteration, each
// on its own copy of the material, and the figures are medians:
//   ours_channel_frames/s, plain_channel_frames/s, ratio (ours / plain).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_sample.h"
#include "host/platform/fp_modes.h"
#include "voice/amplitude_glide.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval {
namespace {

constexpr int kRate = 44100;
constexpr int kTicks = 10;  // 441 frames: nine ticks of 44 and one of 45
constexpr int kBlock = 441;

std::int32_t tickFrames(int tick) { return tick == kTicks - 1 ? 45 : 44; }

struct PlainStream {
  const std::int16_t* left;
  const std::int16_t* right;
  std::int32_t position;
  std::int32_t loopStart, loopEnd;
  float gain;
};

// The reference: each stream's frames converted, scaled and added, and the
// next tick's frames prefetched.
template <int Unused>
__attribute__((always_inline)) inline void plainTick(PlainStream* streams, int count,
                                                     float** outputs, std::int32_t offset,
                                                     std::int32_t n) {
  for (int v = 0; v < count; ++v) {
    PlainStream& s = streams[v];
    const std::int16_t* __restrict a = s.left + s.position;
    const std::int16_t* __restrict b = s.right + s.position;
    float* __restrict l = outputs[2 * (v % 4)] + offset;
    float* __restrict r = outputs[2 * (v % 4) + 1] + offset;
    const float g = s.gain;
    for (std::int32_t j = 0; j < n; ++j) {
      l[j] += static_cast<float>(a[j]) * g;
      r[j] += static_cast<float>(b[j]) * g;
    }
    s.position += n;
    if (s.position + 45 > s.loopEnd) s.position = s.loopStart;
    for (int k = 0; k < 2 * 45; k += 32) {
      __builtin_prefetch(s.left + s.position + k);
      __builtin_prefetch(s.right + s.position + k);
    }
  }
}

void plainTickPortable(PlainStream* s, int count, float** o, std::int32_t offset, std::int32_t n) {
  plainTick<0>(s, count, o, offset, n);
}
__attribute__((target("avx2,fma"))) void plainTickWide(PlainStream* s, int count, float** o,
                                                       std::int32_t offset, std::int32_t n) {
  plainTick<1>(s, count, o, offset, n);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void goalDirectStereoVoices(benchmark::State& state) {
  constexpr int kVoices = kVoiceCount;
  // The reference is compiled for the instruction set the engine's kernels
  // run with on this processor.
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  auto plain = wide ? plainTickWide : plainTickPortable;

  std::vector<std::unique_ptr<bench::BenchSample>> ours, theirs;
  std::vector<VoiceSlot> voices(kVoices);
  std::vector<PlainStream> streams(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    ours.push_back(std::make_unique<bench::BenchSample>(kRate, true, kRate, i));
    theirs.push_back(std::make_unique<bench::BenchSample>(kRate, true, kRate, i));
    const float length = static_cast<float>(kRate);
    VoiceSlot& v = voices[static_cast<std::size_t>(i)];
    v = VoiceSlot{};
    v.state = VoiceState::Sustain;
    v.held = true;
    v.sample = &ours.back()->entry;
    // A voice that has glided up from silence to its level, as after an
    // attack; the warm-up below lets the glide finish.
    v.targetAmplitude = 0.02f + 0.0001f * i;
    v.amplitude = 0.0f;
    v.sampleEnd = length;
    v.sampleStart = 0.0f;
    v.loopStart = length * 0.1f;
    v.loopEnd = length * 0.9f;
    v.position = v.loopStart + 37.0f * i;
    v.outputIndex = 2 * (i % 4);
    v.filter.sampleRate = 44100.0f;
    v.filter.channels = 2;
    v.kernel = chooseKernel(false, true, false, false);
    PlainStream& s = streams[static_cast<std::size_t>(i)];
    s.left = theirs.back()->entry.data;
    s.right = theirs.back()->entry.data + theirs.back()->entry.channelStride();
    s.loopStart = kRate / 10;
    s.loopEnd = kRate * 9 / 10;
    s.position = s.loopStart + 37 * i;
    s.gain = v.targetAmplitude / 32768.0f;
  }

  std::vector<std::vector<float>> buffers(kOutputCount, std::vector<float>(kBlock));
  float* outputs[kOutputCount];
  for (int c = 0; c < kOutputCount; ++c) outputs[c] = buffers[static_cast<std::size_t>(c)].data();
  AudioFpModes fpModes;

  auto renderOurs = [&] {
    std::int32_t offset = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
      renderVoicePool(voices.data(), kVoices, outputs, offset, tickFrames(tick), 1.0f);
      offset += tickFrames(tick);
    }
  };
  auto renderPlain = [&] {
    std::int32_t offset = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
      plain(streams.data(), kVoices, outputs, offset, tickFrames(tick));
      offset += tickFrames(tick);
    }
  };
  // Half a second: the glides end well before, and the control step that
  // each tick begins with in the engine drops them where they arrive, so
  // that the voices render settled.
  for (int i = 0; i < 50; ++i) {
    for (VoiceSlot& v : voices) startTickGlide(v);
    renderOurs(), renderPlain();
  }

  std::vector<double> oursSeconds, plainSeconds;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    renderOurs();
    const auto t1 = Clock::now();
    renderPlain();
    const auto t2 = Clock::now();
    oursSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    plainSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    benchmark::DoNotOptimize(buffers[0].data());
    benchmark::ClobberMemory();
  }
  const double channelFrames = 2.0 * kVoices * kBlock;
  const double oursMedian = median(oursSeconds), plainMedian = median(plainSeconds);
  state.counters["ours_channel_frames/s"] = channelFrames / oursMedian;
  state.counters["plain_channel_frames/s"] = channelFrames / plainMedian;
  state.counters["ratio"] = plainMedian / oursMedian;
  state.SetLabel("48 direct stereo voices / prefetched plain loop (goal >= 0.6)");
}

BENCHMARK(goalDirectStereoVoices)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace korval
