// Preparing a 10-second stereo 44.1 kHz loop through the stretcher, for the
// settings the Process command produces. Wall-clock time: the standard
// engine spreads a stereo job over worker threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "content/sample_prepare.h"

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kLength = 10 * kRate;

// A drum-and-chord loop at 120 BPM (kick on the beat, hat on the off-beat,
// a held triad), the same material scripts/bench-stretch-vs-cli.sh gives
// the command-line tool.
std::vector<std::int16_t> makeLoop() {
  std::vector<std::int16_t> words(2 * (kLength + 3));
  std::uint32_t noise = 1;
  for (std::int32_t i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double beat = (i % 22050) / static_cast<double>(kRate);
    const double kick =
        std::exp(-beat * 30) * std::sin(2 * M_PI * 60 * beat * (1 + 2 * std::exp(-beat * 40)));
    noise = noise * 1664525u + 1013904223u;
    const double white = (noise >> 8) / 8388608.0 - 1.0;
    const double hat = white * std::exp(-((i % 11025) / static_cast<double>(kRate)) * 80) * 0.3;
    const double chord = 0.15 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.18 * t) +
                                 std::sin(2 * M_PI * 329.63 * t));
    const double left = std::clamp(0.5 * kick + hat + chord, -1.0, 1.0);
    const double right = std::clamp(0.5 * kick - 0.5 * hat + 0.8 * chord, -1.0, 1.0);
    words[1 + i] = static_cast<std::int16_t>(left * 20000);
    words[1 + (kLength + 3) + i] = static_cast<std::int16_t>(right * 20000);
  }
  return words;
}

// Arguments: pad tempo × 100 (own tempo 120), mode, semitones, formants.
void prepareLoop(benchmark::State& state) {
  static const std::vector<std::int16_t> loop = makeLoop();
  korval::PadSource key{};
  key.tempo = static_cast<float>(state.range(0)) / 100.0f;
  key.stretchMode = static_cast<std::int32_t>(state.range(1));
  key.semitones = static_cast<std::int32_t>(state.range(2));
  key.formants = static_cast<std::uint8_t>(state.range(3));
  for (auto _ : state) {
    korval::PreparedFrames out;
    const bool ok = korval::prepareFrames(loop.data() + 1, kLength, 2, kRate, 120.0f, key, out);
    if (!ok) {
      state.SkipWithError("preparation refused");
      break;
    }
    benchmark::DoNotOptimize(out.data);
    std::free(out.data - 1);
  }
}

}  // namespace

// 120 -> 100 BPM (time ratio 1.2), 120 -> 150 (0.8), +3 semitones with
// formants at 120 -> 100, and pitch alone, on both engines.
BENCHMARK(prepareLoop)
    ->ArgNames({"tempo", "mode", "semis", "formants"})
    ->Args({10000, 1, 0, 0})
    ->Args({15000, 1, 0, 0})
    ->Args({10000, 1, 3, 1})
    ->Args({12000, 1, 3, 0})
    ->Args({10000, 3, 0, 0})
    ->Args({15000, 3, 0, 0})
    ->Args({10000, 3, 3, 1})
    ->Args({12000, 3, 3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
