// 48 filtered, resampled stereo voices (44.1 kHz material played at
// 48 kHz), rendered in 1 ms ticks with their filters' coefficients set
// again every tick, against FluidSynth playing 48 looped, filtered voices
// of the same material at the same rates, in the same process. The two
// alternate within every iteration and the figures are medians:
//   ours_realtime_x, fluidsynth_realtime_x (seconds of output per second),
//   ratio (FluidSynth's time / ours). A FluidSynth voice is mono: it plays
//   a stereo voice the way a SoundFont's stereo sample plays, as a left and
//   a right voice panned apart, so the 48 voices are 96 of its own.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_sample.h"
#include "host/platform/fp_modes.h"
#include "voice/amplitude_glide.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval {
namespace {

constexpr int kMaterialRate = 44100;
constexpr int kHostRate = 48000;
constexpr int kTick = 48;  // 1 ms at 48 kHz
constexpr int kTicks = 10;
constexpr int kBlock = kTick * kTicks;
constexpr int kVoices = kVoiceCount;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// A preset that starts a looped stereo note on the two samples its data
// points to, with the low-pass filter brought down into the audible range.
struct FluidNote {
  fluid_sample_t* samples[2];
  float filterCents;
};

int startNote(fluid_preset_t* preset, fluid_synth_t* synth, int channel, int key, int velocity) {
  const auto* note = static_cast<const FluidNote*>(fluid_preset_get_data(preset));
  for (int c = 0; c < 2; ++c) {
    fluid_voice_t* voice = fluid_synth_alloc_voice(synth, note->samples[c], channel, key, velocity);
    if (voice == nullptr) return FLUID_FAILED;
    fluid_voice_gen_set(voice, GEN_SAMPLEMODE, 1);  // loop continuously
    fluid_voice_gen_set(voice, GEN_PAN, c == 0 ? -500.0f : 500.0f);
    fluid_voice_gen_set(voice, GEN_FILTERFC, note->filterCents);
    fluid_voice_gen_set(voice, GEN_FILTERQ, 120.0f);  // 12 dB of resonance
    fluid_synth_start_voice(synth, voice);
  }
  return FLUID_OK;
}

const char* presetName(fluid_preset_t*) { return "bench"; }
int presetZero(fluid_preset_t*) { return 0; }
void presetKeep(fluid_preset_t*) {}
const char* sfontName(fluid_sfont_t*) { return "bench"; }
fluid_preset_t* noPreset(fluid_sfont_t*, int, int) { return nullptr; }

void goalFilteredResampledStereoVoices(benchmark::State& state) {
  // Ours: 48 stereo voices, each on its own second of material.
  std::vector<std::unique_ptr<bench::BenchSample>> material;
  std::vector<VoiceSlot> voices(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    material.push_back(std::make_unique<bench::BenchSample>(kMaterialRate, true, kMaterialRate, i));
    const float length = static_cast<float>(kMaterialRate);
    VoiceSlot& v = voices[static_cast<std::size_t>(i)];
    v = VoiceSlot{};
    v.state = VoiceState::Sustain;
    v.held = true;
    v.sample = &material.back()->entry;
    v.targetAmplitude = 0.02f + 0.0001f * i;
    v.amplitude = 0.0f;
    v.sampleEnd = length;
    v.sampleStart = 0.0f;
    v.loopStart = length * 0.1f;
    v.loopEnd = length * 0.9f;
    v.position = v.loopStart + 37.0f * i;
    v.outputIndex = 2 * (i % 4);
    v.filterOn = true;
    v.filter.sampleRate = static_cast<float>(kMaterialRate);
    v.filter.channels = 2;
    v.filter.type = i % 4;
    v.filter.slope = i % 2;
    v.kernel = chooseKernel(false, true, true, true);
  }
  auto updateFilters = [&] {
    for (int i = 0; i < kVoices; ++i) {
      VoiceFilter& f = voices[static_cast<std::size_t>(i)].filter;
      f.setCutoff(2000.0f + 300.0f * i);
      f.setResonance(0.7f);
      f.setNoiseAmount(0.21f);
    }
  };

  std::vector<std::vector<float>> buffers(kOutputCount, std::vector<float>(kBlock));
  float* outputs[kOutputCount];
  for (int c = 0; c < kOutputCount; ++c) outputs[c] = buffers[static_cast<std::size_t>(c)].data();
  const float step = static_cast<float>(kMaterialRate) / static_cast<float>(kHostRate);

  // FluidSynth: the same frames (its own copy), no reverb, no chorus, one
  // thread.
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kHostRate);
  fluid_settings_setint(settings, "synth.polyphony", 2 * kVoices);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_sfont_t* sfont = new_fluid_sfont(sfontName, noPreset, nullptr, nullptr, delete_fluid_sfont);
  std::vector<std::vector<short>> fluidFrames(2 * kVoices);
  std::vector<FluidNote> notes(kVoices);
  std::vector<fluid_sample_t*> samples;
  std::vector<fluid_preset_t*> presets;
  for (int i = 0; i < kVoices; ++i) {
    const SampleEntry& e = material[static_cast<std::size_t>(i)]->entry;
    FluidNote& note = notes[static_cast<std::size_t>(i)];
    for (int c = 0; c < 2; ++c) {
      std::vector<short>& frames = fluidFrames[static_cast<std::size_t>(2 * i + c)];
      const std::int16_t* first = e.data + c * e.channelStride();
      frames.assign(first, first + e.length);
      fluid_sample_t* sample = new_fluid_sample();
      fluid_sample_set_sound_data(sample, frames.data(), nullptr, static_cast<unsigned>(e.length),
                                  kMaterialRate, 0);
      fluid_sample_set_loop(sample, static_cast<unsigned>(e.length / 10),
                            static_cast<unsigned>(e.length * 9 / 10));
      fluid_sample_set_pitch(sample, 60, 0);
      samples.push_back(sample);
      note.samples[c] = sample;
    }
    // Absolute cents of the same cut-offs as ours.
    note.filterCents = static_cast<float>(1200.0 * std::log2((2000.0 + 300.0 * i) / 8.176));
    fluid_preset_t* preset =
        new_fluid_preset(sfont, presetName, presetZero, presetZero, startNote, presetKeep);
    fluid_preset_set_data(preset, &notes[static_cast<std::size_t>(i)]);
    presets.push_back(preset);
    fluid_synth_start(synth, static_cast<unsigned>(i + 1), preset, 0, i % 16, 60, 100);
  }
  std::vector<float> fluidLeft(kBlock), fluidRight(kBlock);

  auto renderOurs = [&] {
    AudioFpModes fpModes;
    for (int tick = 0; tick < kTicks; ++tick) {
      updateFilters();
      renderVoicePool(voices.data(), kVoices, outputs, tick * kTick, kTick, step);
    }
  };
  auto renderFluid = [&] {
    for (int tick = 0; tick < kTicks; ++tick)
      fluid_synth_write_float(synth, kTick, fluidLeft.data(), tick * kTick, 1, fluidRight.data(),
                              tick * kTick, 1);
  };
  // The glides arrive, and the control step that each tick begins with in
  // the engine drops them there, so that the voices render settled.
  for (int i = 0; i < 50; ++i) {
    for (VoiceSlot& v : voices) startTickGlide(v);
    renderOurs(), renderFluid();
  }
  const int sounding = fluid_synth_get_active_voice_count(synth);

  std::vector<double> oursSeconds, fluidSeconds;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    renderOurs();
    const auto t1 = Clock::now();
    renderFluid();
    const auto t2 = Clock::now();
    oursSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    fluidSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    benchmark::DoNotOptimize(buffers[0].data());
    benchmark::DoNotOptimize(fluidLeft.data());
    benchmark::ClobberMemory();
  }
  if (sounding != 2 * kVoices)
    state.SkipWithError(
        ("FluidSynth plays " + std::to_string(sounding) + " voices, not 2 x 48").c_str());
  const double seconds = static_cast<double>(kBlock) / kHostRate;
  const double oursMedian = median(oursSeconds), fluidMedian = median(fluidSeconds);
  state.counters["ours_realtime_x"] = seconds / oursMedian;
  state.counters["fluidsynth_realtime_x"] = seconds / fluidMedian;
  state.counters["ratio"] = fluidMedian / oursMedian;
  state.SetLabel("48 filtered resampled stereo voices, ours / FluidSynth (goal >= 3)");

  delete_fluid_synth(synth);
  for (fluid_preset_t* p : presets) delete_fluid_preset(p);
  for (fluid_sample_t* s : samples) delete_fluid_sample(s);
  delete_fluid_sfont(sfont);
  delete_fluid_settings(settings);
}

BENCHMARK(goalFilteredResampledStereoVoices)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace korval
