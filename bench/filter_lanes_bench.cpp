// The voice filter's ladder per channel and sample: one channel on its own
// (VoiceFilter's step), and channels side by side in the filter lanes, four
// to a register (portable set) and eight (AVX2 set). Reports
//   ns_per_channel_sample  time of one channel's sample
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/platform/fp_modes.h"
#include "voice/filter_lanes.h"
#include "voice/voices.h"

namespace korval {
namespace {

// Both benchmarks run the same 96 channel filters over the same 48-frame sine and differ only in
// how the work is ordered: ladderOneChannel finishes one channel before it starts the next, while
// ladderLanes hands all the channels to runFilterLanes as jobs. Filter state and the noise seed
// carry over from one iteration to the next, so the ladders run on from where they were instead of
// starting from rest. Copying the input, and in ladderLanes building the jobs, falls inside the
// timed loop.
constexpr std::int32_t kFrames = 48;  // one tick at 48 kHz
constexpr int kChannels = 96;         // 48 stereo voices

// Settings vary with i, so neighbouring voices differ in type, slope and cut-off. Callers pass i /
// 2 for 96 channels, which gives both channels of a pair equal settings; the cut-offs run from
// 2000 Hz to 2000 + 300 * 47 = 16100 Hz, below half the 44100 Hz rate.
VoiceFilter benchFilter(int i) {
  VoiceFilter f{};
  f.sampleRate = 44100.0f;
  f.channels = 2;
  f.type = i % 4;
  f.slope = i % 2;
  f.setResonance(0.7f);
  f.setNoiseAmount(0.21f);
  f.setCutoff(2000.0f + 300.0f * i);
  return f;
}

std::vector<float> benchInput() {
  std::vector<float> x(kFrames);
  for (std::int32_t j = 0; j < kFrames; ++j)
    x[static_cast<std::size_t>(j)] = 0.3f * std::sin(0.1f * j);
  return x;
}

void ladderOneChannel(benchmark::State& state) {
  std::vector<VoiceFilter> filters;
  for (int i = 0; i < kChannels; ++i) filters.push_back(benchFilter(i / 2));
  const std::vector<float> input = benchInput();
  std::vector<float> samples(kFrames);
  std::uint32_t seed = kNoiseSeedStart;
  AudioFpModes fpModes;
  for (auto _ : state) {
    for (VoiceFilter& f : filters) {
      for (std::int32_t j = 0; j < kFrames; ++j) {
        // filterSample works on x in place, so a copy keeps the shared input intact for the next
        // filter.
        float x = input[static_cast<std::size_t>(j)];
        f.filterSample(x, seed);
        samples[static_cast<std::size_t>(j)] = x;
      }
    }
    benchmark::DoNotOptimize(samples.data());
  }
  // An iteration counts 96 * 48 = 4608 channel samples. The inverted rate is in seconds, so 4.608
  // microseconds per iteration gives 1e-9.
  state.counters["ns_per_channel_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kChannels * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ladderLanes(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  __builtin_cpu_init();
  if (wide && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) {
    state.SkipWithError("this processor runs only the portable set");
    return;
  }
  std::vector<VoiceFilter> filters;
  for (int i = 0; i < kChannels; ++i) filters.push_back(benchFilter(i / 2));
  const std::vector<float> input = benchInput();
  // The channels side by side, a frame to a row, as the voice pool lays
  // them out.
  std::vector<float> samples(static_cast<std::size_t>(kFrames * kChannels));
  // Jobs point into filters and samples, so neither vector may be resized while they are in use.
  std::vector<FilterLaneJob> jobs(kChannels);
  std::uint32_t seed = kNoiseSeedStart;
  AudioFpModes fpModes;
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) {
      for (std::int32_t j = 0; j < kFrames; ++j)
        samples[static_cast<std::size_t>(j * kChannels + c)] = input[static_cast<std::size_t>(j)];
      jobs[static_cast<std::size_t>(c)] = {&filters[static_cast<std::size_t>(c)].state[0],
                                           LadderCoefficients(filters[static_cast<std::size_t>(c)]),
                                           samples.data() + c,
                                           kChannels,
                                           noiseAfter(seed, static_cast<std::uint32_t>(c % 2)),
                                           2};
      // The two channels of a pair share one noise sequence, the odd one starting a step later.
      // The seed moves on by 2 * 48 = 96 steps only after the odd channel, so that the next pair
      // starts past both.
      if (c % 2) seed = noiseAfter(seed, 2 * kFrames);
    }
    runFilterLanes(jobs.data(), kChannels, kFrames, wide);
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["ns_per_channel_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kChannels * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(wide ? "8 lanes (AVX2)" : "4 lanes (SSE)");
}

BENCHMARK(ladderOneChannel)->Unit(benchmark::kMicrosecond);
// Argument 0 selects the portable set, 1 the AVX2 set.
BENCHMARK(ladderLanes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korval
