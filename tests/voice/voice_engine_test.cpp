// Note triggering, the control-rate update and the tick loop on an engine
// linked directly, with samples put into its cache by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "plugin/engine_fixture.h"
#include "program/parameter_table.h"
#include "voice/render_kernels.h"
#include "voice/test_sample.h"

namespace korval::test {
namespace {

constexpr int kPad0Note = kFirstPadNote;

class VoiceEngine : public EngineTest {
 protected:
  // The engine frees the frames of its cache entries when it goes; the ones
  // placed here belong to the test.
  void TearDown() override { forgetPlacedSamples(); }
  void fresh() {
    forgetPlacedSamples();
    SetUp();
  }
  void forgetPlacedSamples() {
    for (int i = 0; i < kCacheEntryCount; ++i) {
      SampleEntry& e = engine->sampleCache().entryForRigging(i);
      e.refCount = 0;
      e.data = nullptr;
    }
    for (PadSource& source : engine->program().pads)
      source.sampleRef = {kNoSample, kNoSample, kNoSample};
  }

  // Puts sample on pad, cached under the pad's record as acquisition would.
  void placeSample(int pad, TestSample& sample) {
    PadSource& source = engine->program().pads[pad];
    source = PadSource{};
    source.sampleRef = {0, 0, static_cast<std::uint8_t>(pad % 24)};
    source.tempo = 120.0f + pad;  // distinct records, distinct entries
    SampleEntry& entry = engine->sampleCache().entryForRigging(pad);
    entry = sample.entry;
    entry.key = source;
    entry.refCount = 1;
  }
  void setPad(int pad, SlotParameter p, float value) {
    engine->program().parameters[parameterIndex(pad, p)] = value;
  }
  VoiceSlot& voice(int i) { return engine->voicePool().voices()[static_cast<std::size_t>(i)]; }
  int soundingVoices() {
    int n = 0;
    for (const VoiceSlot& v : engine->voicePool().voices()) n += v.state != VoiceState::Idle;
    return n;
  }
  // One block through process into eight buffers.
  std::vector<std::vector<float>> run(int frames) {
    std::vector<std::vector<float>> out(kOutputCount,
                                        std::vector<float>(static_cast<std::size_t>(frames)));
    float* pointers[kOutputCount];
    for (int c = 0; c < kOutputCount; ++c) pointers[c] = out[static_cast<std::size_t>(c)].data();
    engine->processReplacing(nullptr, pointers, frames);
    return out;
  }

  TestSample mono{{std::vector<std::int16_t>(1000, 16384)}};
  TestSample stereo{{scrambledFrames(1000, 1), scrambledFrames(1000, 2)}};
};

// ---- voice choice ----

TEST_F(VoiceEngine, AllocationPrefersIdleThenFurthestReleaseThenSustain) {
  struct Setup {
    const char* name;
    void (*arrange)(std::array<VoiceSlot, kVoiceCount>&);
    int expected;
  };
  const Setup setups[] = {
      {"all held in sustain: the earliest",
       [](auto& v) {
         for (auto& s : v) s.state = VoiceState::Sustain, s.held = true;
       },
       0},
      {"0..46 idle, 47 attacking: voice 0",
       [](auto& v) { v[47].state = VoiceState::Attack, v[47].held = true; }, 0},
      {"a releasing voice before an idle one: the idle one",
       [](auto& v) {
         for (auto& s : v) s.state = VoiceState::Sustain, s.held = true;
         v[3].state = VoiceState::Release, v[3].held = false, v[3].phase = 0.3f;
         v[9].state = VoiceState::Idle, v[9].held = false;
       },
       9},
      {"two releasing: the one further into its release",
       [](auto& v) {
         for (auto& s : v) s.state = VoiceState::Sustain, s.held = true;
         v[5].state = VoiceState::Release, v[5].held = false, v[5].phase = 0.3f;
         v[20].state = VoiceState::Release, v[20].held = false, v[20].phase = 0.7f;
       },
       20},
      {"all held, sustain before attack",
       [](auto& v) {
         for (auto& s : v) s.state = VoiceState::Attack, s.held = true, s.phase = 0.9f;
         v[30].state = VoiceState::Sustain;
       },
       30},
      {"all attacking: the one furthest in",
       [](auto& v) {
         for (auto& s : v) s.state = VoiceState::Attack, s.held = true, s.phase = 0.2f;
         v[12].phase = 0.6f;
       },
       12},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    engine->voicePool().voices() = {};
    s.arrange(engine->voicePool().voices());
    EXPECT_EQ(&engine->voicePool().allocate() - engine->voicePool().voices().data(), s.expected);
  }
}

// ---- note-on readings ----

TEST_F(VoiceEngine, NoteOnReadsThePadsParametersThroughTheirRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    SlotParameter parameter;
    float value;
    bool (*check)(const VoiceSlot&);
  };
  const Case cases[] = {
      {"PlaybackMode 0.999 loops", PlaybackMode, 0.999f,
       [](const VoiceSlot& v) { return !v.oneShot; }},
      {"PlaybackMode 1.0 plays once", PlaybackMode, 1.0f,
       [](const VoiceSlot& v) { return v.oneShot; }},
      {"Reverse 0.5 plays backward", Reverse, 0.5f,
       [](const VoiceSlot& v) { return v.sampleEnd == 0.0f; }},
      {"Reverse 0.49 plays forward", Reverse, 0.49f,
       [](const VoiceSlot& v) { return v.sampleEnd == 1000.0f; }},
      {"FilterActive 0.5 leaves the filter off", FilterActive, 0.5f,
       [](const VoiceSlot& v) { return !v.filterOn; }},
      {"FilterActive 0.51 filters", FilterActive, 0.51f,
       [](const VoiceSlot& v) { return v.filterOn; }},
      {"FilterType 3.7 is notch", FilterType, 3.7f,
       [](const VoiceSlot& v) { return v.filter.type == 3; }},
      {"FilterType -1 is low", FilterType, -1.0f,
       [](const VoiceSlot& v) { return v.filter.type == 0; }},
      {"FilterType 1e30 is notch", FilterType, 1e30f,
       [](const VoiceSlot& v) { return v.filter.type == 3; }},
      {"FilterSlope 0.99 is 12db", FilterSlope, 0.99f,
       [](const VoiceSlot& v) { return v.filter.slope == 0; }},
      {"FilterSlope 7 is 24db", FilterSlope, 7.0f,
       [](const VoiceSlot& v) { return v.filter.slope == 1; }},
      {"Output 2 is channels 4 and 5", Output, 2.0f,
       [](const VoiceSlot& v) { return v.outputIndex == 4; }},
      {"Output 0.75 is channels 1 and 2", Output, 0.75f,
       [](const VoiceSlot& v) { return v.outputIndex == 1; }},
      {"Output 3 is channels 6 and 7", Output, 3.0f,
       [](const VoiceSlot& v) { return v.outputIndex == 6; }},
      {"Output 7 stays on the last pair", Output, 7.0f,
       [](const VoiceSlot& v) { return v.outputIndex == 6; }},
      {"Output -2 is the first pair", Output, -2.0f,
       [](const VoiceSlot& v) { return v.outputIndex == 0; }},
      {"Output NaN is the first pair", Output, nan,
       [](const VoiceSlot& v) { return v.outputIndex == 0; }},
      {"Volume is taken", Volume, 0.3f, [](const VoiceSlot& v) { return v.volume == 0.3f; }},
      {"Volume NaN is silence", Volume, nan, [](const VoiceSlot& v) { return v.volume == 0.0f; }},
      {"Start 1.0 forward begins at frame 0", Start, 1.0f,
       [](const VoiceSlot& v) { return v.position == 0.0 && v.loopStart == 1000.0f; }},
      {"Start NaN begins at the sample's start", Start, nan,
       [](const VoiceSlot& v) { return v.position == 0.0 && v.loopStart == 0.0f; }},
      {"End NaN plays to the end", End, nan,
       [](const VoiceSlot& v) { return v.loopEnd == 1000.0f; }},
  };
  placeSample(0, mono);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 0; p < kSlotParameterCount - 1; ++p)
      setPad(0, static_cast<SlotParameter>(p), kParameterTable[p].defaultValue);
    setPad(0, Output, 0.0f);
    setPad(0, c.parameter, c.value);
    engine->voicePool().voices() = {};
    engine->noteOn(0, kPad0Note, 1.0f);
    EXPECT_TRUE(c.check(voice(0)));
  }
}

TEST_F(VoiceEngine, NoteOnPlacesForwardAndReverseRegions) {
  placeSample(0, mono);
  setPad(0, Start, 0.25f);
  setPad(0, End, 0.75f);
  engine->noteOn(0, kPad0Note, 0.5f);
  const VoiceSlot& f = voice(0);
  EXPECT_EQ(f.state, VoiceState::Attack);
  EXPECT_TRUE(f.held);
  EXPECT_EQ(f.velocity, 0.5f);
  EXPECT_EQ(f.sample, &engine->sampleCache().entryForRigging(0));
  EXPECT_EQ(f.loopStart, 250.0f);
  EXPECT_EQ(f.loopEnd, 750.0f);
  EXPECT_EQ(f.position, 250.0);
  EXPECT_EQ(f.kernel, renderForwardMonoDirect);

  setPad(0, Reverse, 1.0f);
  engine->noteOn(0, kPad0Note, 0.5f);
  const VoiceSlot& r = voice(1);
  EXPECT_EQ(r.sampleEnd, 0.0f);
  EXPECT_EQ(r.sampleStart, 1000.0f);
  EXPECT_EQ(r.loopEnd, 250.0f);
  EXPECT_EQ(r.loopStart, 750.0f);
  EXPECT_NEAR(r.position, 749.999, 1e-9);

  // A reverse voice whose region ends at 0 starts just below the length.
  setPad(0, End, 0.0f);
  engine->noteOn(0, kPad0Note, 0.5f);
  EXPECT_NEAR(voice(2).position, 999.999, 1e-9);
}

TEST_F(VoiceEngine, KernelFollowsDirectionChannelsRateAndFilter) {
  TestSample mono22({std::vector<std::int16_t>(100, 1)}, 22050);
  TestSample stereo48({std::vector<std::int16_t>(100, 1), std::vector<std::int16_t>(100, 2)},
                      48000);
  placeSample(0, mono);
  placeSample(1, stereo);
  placeSample(2, mono22);
  placeSample(3, stereo48);
  struct Case {
    int pad;
    float reverse, filter;
    RenderKernelIndex expected;
  };
  const Case cases[] = {
      {0, 0, 0, renderForwardMonoDirect},
      {0, 1, 1, renderReverseMonoDirectFiltered},
      {1, 0, 1, renderForwardStereoDirectFiltered},
      {1, 1, 0, renderReverseStereoDirect},
      {2, 0, 0, renderForwardMonoResampled},
      {2, 1, 1, renderReverseMonoResampledFiltered},
      {3, 0, 1, renderForwardStereoResampledFiltered},
      {3, 1, 0, renderReverseStereoResampled},
  };
  for (const Case& c : cases) {
    setPad(c.pad, Reverse, c.reverse);
    setPad(c.pad, FilterActive, c.filter);
    engine->voicePool().voices() = {};
    engine->noteOn(0, kPad0Note + c.pad, 1.0f);
    EXPECT_EQ(voice(0).kernel, c.expected) << "pad " << c.pad;
  }
  // At a host rate of 48 kHz the 48 kHz sample plays frame by frame.
  engine->setSampleRate(48000.0f);
  engine->noteOn(0, kPad0Note + 3, 1.0f);
  EXPECT_EQ(voice(1).kernel, renderReverseStereoDirect);
}

TEST_F(VoiceEngine, NotesWithoutAPlayableSampleChangeNoVoice) {
  placeSample(0, mono);
  engine->channel().setOpen(true);
  for (int note : {35, 84}) {
    engine->noteOn(0, note, 1.0f);
    EXPECT_EQ(engine->channel().lastNote(), note) << "the editor still learns the note";
  }
  engine->program().pads[0].sampleRef.sample = kNoSample;
  engine->noteOn(0, kPad0Note, 1.0f);
  engine->noteOn(0, kPad0Note + 5, 1.0f);  // pad 5 has nothing cached
  EXPECT_EQ(soundingVoices(), 0);
  engine->channel().setOpen(false);
  engine->noteOn(0, 60, 1.0f);
  EXPECT_EQ(engine->channel().lastNote(), kPad0Note + 5) << "a closed editor is not told";
}

TEST_F(VoiceEngine, OneNoteOffReleasesOneVoice) {
  placeSample(0, mono);
  engine->noteOn(0, kPad0Note, 1.0f);
  engine->noteOn(0, kPad0Note, 1.0f);
  voice(0).envelope = 0.4f;
  engine->noteOff(kPad0Note);
  EXPECT_EQ(voice(0).state, VoiceState::Release);
  EXPECT_FALSE(voice(0).held);
  EXPECT_EQ(voice(0).releaseLevel, 0.4f);
  EXPECT_EQ(voice(1).state, VoiceState::Attack);
  EXPECT_TRUE(voice(1).held);
  engine->noteOff(kPad0Note);
  EXPECT_EQ(voice(1).state, VoiceState::Release);
  engine->noteOff(kPad0Note);  // nothing left to release
  EXPECT_EQ(soundingVoices(), 2);
}

// ---- control-rate update ----

TEST(AmplitudeCurve, MapsTheEnvelope) {
  EXPECT_EQ(amplitudeCurve(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(amplitudeCurve(0.5f), 0.2f);
  EXPECT_EQ(amplitudeCurve(1.0f), 1.0f);
  for (float g = 0.05f; g < 1.0f; g += 0.05f)
    EXPECT_NEAR(amplitudeCurve(g), g / (4 - 3 * g), 1e-6f);
}

// Ticks until a note's attack ends, by Attack and the attack controller.
TEST_F(VoiceEngine, AttackLastsItsTimeInTicks) {
  struct Case {
    float attack, controller;
    int ticks;
  };
  const Case cases[] = {{0.0f, 1.0f, 10}, {0.5f, 1.0f, 1010}, {1.0f, 0.5f, 4010}, {1.0f, 0.0f, 10}};
  placeSample(0, mono);
  setPad(0, Volume, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attack " << c.attack << " controller " << c.controller);
    setPad(0, Attack, c.attack);
    engine->controllers().attack[0] = c.controller;
    engine->voicePool().voices() = {};
    engine->noteOn(0, kPad0Note, 1.0f);
    int ticks = 0;
    while (voice(0).state == VoiceState::Attack && ticks < 20000) {
      engine->updateVoices();
      ++ticks;
      if (ticks == 1 && c.ticks == 10) {
        EXPECT_NEAR(voice(0).envelope, 0.1f, 1e-6f);
      }
    }
    // Float phase steps may land a hair short of 1 on the last tick.
    EXPECT_NEAR(ticks, c.ticks, 1);
    EXPECT_EQ(voice(0).envelope, 1.0f);
  }
}

TEST_F(VoiceEngine, ReleaseFallsFromTheLevelAtNoteOffOverTheWholeTime) {
  placeSample(0, mono);
  setPad(0, Volume, 1.0f);
  setPad(0, Attack, 0.5f);   // 1010 ticks
  setPad(0, Release, 0.0f);  // 10 ticks
  engine->noteOn(0, kPad0Note, 1.0f);
  while (voice(0).phase < 0.4f) engine->updateVoices();
  const float level = voice(0).envelope;
  EXPECT_NEAR(level, 0.4f, 0.001f);
  engine->noteOff(kPad0Note);
  for (int tick = 1; tick <= 9; ++tick) {
    engine->updateVoices();
    EXPECT_NEAR(voice(0).envelope, level * (1.0f - 0.1f * tick), 1e-5f) << tick;
  }
  engine->updateVoices();
  EXPECT_EQ(voice(0).state, VoiceState::Idle);
  EXPECT_EQ(voice(0).sample, nullptr);
  EXPECT_EQ(voice(0).targetAmplitude, 0.0f);
}

TEST_F(VoiceEngine, TargetAmplitudeFactors) {
  struct Case {
    const char* name;
    float volume, velocity, volumeController, expressionController, expected;
  };
  const Case cases[] = {
      {"full", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {"pad volume 0.5 sustained", 0.5f, 1.0f, 1.0f, 1.0f, 0.2f},
      {"controllers 0.5 and 0.5", 1.0f, 1.0f, 0.5f, 0.5f, 0.015625f},
      {"velocity", 1.0f, 0.25f, 1.0f, 1.0f, 0.25f},
  };
  placeSample(0, mono);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPad(0, Volume, c.volume);
    engine->controllers().volume[0] = c.volumeController;
    engine->controllers().expression[0] = c.expressionController;
    engine->voicePool().voices() = {};
    engine->noteOn(0, kPad0Note, c.velocity);
    for (int i = 0; i < 12; ++i) engine->updateVoices();
    EXPECT_EQ(voice(0).state, VoiceState::Sustain);
    EXPECT_FLOAT_EQ(voice(0).targetAmplitude, c.expected);
  }
}

TEST_F(VoiceEngine, FilterFollowsCutoffAndResonanceOnlyWhenOn) {
  placeSample(0, mono);
  setPad(0, Cutoff, 0.5f);
  setPad(0, Resonance, 0.8f);
  engine->controllers().cutoff[0] = 0.5f;
  engine->controllers().resonance[0] = 0.5f;
  engine->noteOn(0, kPad0Note, 1.0f);
  engine->updateVoices();
  EXPECT_EQ(voice(0).filter.cutoff, 0.0f) << "filter off: untouched";
  setPad(0, FilterActive, 1.0f);
  engine->noteOn(0, kPad0Note, 1.0f);
  engine->updateVoices();
  EXPECT_FLOAT_EQ(voice(1).filter.cutoff, 0.25f * 0.25f * 0.25f * 22050.0f);
  EXPECT_FLOAT_EQ(voice(1).filter.resonance, 0.4f);
  EXPECT_FLOAT_EQ(voice(1).filter.noiseAmount, 0.12f);
}

TEST_F(VoiceEngine, HostileParametersNeverReachTheSignal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  placeSample(0, stereo);
  for (float bad : {nan, inf, -inf, 1e30f, -7.0f}) {
    SCOPED_TRACE(bad);
    for (int p = 0; p < kSlotParameterCount; ++p) setPad(0, static_cast<SlotParameter>(p), bad);
    setPad(0, FilterActive, 1.0f);
    engine->voicePool().voices() = {};
    engine->noteOn(0, kPad0Note, bad);
    engine->noteOn(0, kPad0Note, 1.0f);
    for (int block = 0; block < 20; ++block) {
      const auto out = run(256);
      for (const auto& channel : out)
        for (float x : channel) ASSERT_TRUE(std::isfinite(x));
    }
    for (int i = 0; i < 2; ++i) {
      const VoiceSlot& v = voice(i);
      if (v.state == VoiceState::Idle) continue;
      EXPECT_GE(v.position, 0.0);
      EXPECT_LE(v.position, 1000.0);
    }
  }
}

// ---- the tick loop ----

// The first block of an instance at 44.1 kHz: boundaries at 0, 44, 88, ...,
// 485; a note-on is applied at the boundary that starts the tick its time
// falls in, and its first frame (rendered at amplitude 0) is at that
// boundary.
TEST_F(VoiceEngine, NotesStartAtTheTickBoundaryBeforeTheirTime) {
  struct Case {
    int time, startFrame;
  };
  const Case cases[] = {{0, 0},     {43, 0},    {44, 44},   {50, 44},   {87, 44},
                        {88, 88},   {395, 352}, {396, 396}, {440, 441}, {441, 441},
                        {484, 441}, {485, 485}, {511, 485}};
  placeSample(0, mono);
  setPad(0, Volume, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    fresh();
    placeSample(0, mono);
    sendMidi({{c.time, 0x90, kPad0Note, 127}});
    const auto out = run(512);
    int first = -1;
    for (int j = 0; j < 512 && first < 0; ++j)
      if (out[0][static_cast<std::size_t>(j)] != 0.0f) first = j;
    EXPECT_EQ(first - 1, c.startFrame);
    EXPECT_NEAR(engine->tickRemaining(), 17.2f, 1e-3f);
  }
}

TEST_F(VoiceEngine, ABlockShorterThanTheTickOnlyRenders) {
  placeSample(0, mono);
  run(30);  // boundary at 0; 14.1 frames remain of the tick
  EXPECT_NEAR(engine->tickRemaining(), 14.1f, 1e-4f);
  sendMidi({{0, 0x90, kPad0Note, 127}});
  run(10);
  EXPECT_EQ(soundingVoices(), 0) << "the note waits for the next boundary";
  EXPECT_EQ(engine->eventQueue().count, 1);
  const auto out = run(10);
  EXPECT_EQ(soundingVoices(), 1);
  EXPECT_EQ(out[0][4], 0.0f);  // the boundary is at frame 4 of this block
  EXPECT_NE(out[0][5], 0.0f);
}

TEST_F(VoiceEngine, ControllersAtTheBoundary) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> midi;  // all at time 0
    float lock, start, end;
    float expectStart, expectEnd;
  };
  const Case cases[] = {
      {"16 value 127 moves pad 24's start", {{0, 0xB0, 16, 127}}, 0, 0.0f, 1.0f, 0.9921875f, 1.0f},
      {"16 value 64 is the middle", {{0, 0xB0, 16, 64}}, 0, 0.0f, 1.0f, 0.5f, 1.0f},
      {"16 with lock keeps the length and wraps",
       {{0, 0xB0, 16, 127}},
       1,
       0.25f,
       0.75f,
       0.9921875f,
       0.4921875f},
      {"17 value 0 gives end 1", {{0, 0xB0, 17, 0}}, 0, 0.25f, 0.75f, 0.25f, 1.0f},
      {"17 ignores the lock", {{0, 0xB0, 17, 64}}, 1, 0.25f, 0.75f, 0.25f, 0.5f},
      {"16 value 0 with lock, region wrapped below zero",
       {{0, 0xB0, 16, 0}},
       1,
       0.5f,
       0.25f,
       0.0f,
       0.75f},
      {"pitch bend changes nothing", {{0, 0xE0, 0, 64}}, 0, 0.25f, 0.75f, 0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    engine->channel().setOpen(true);
    engine->channel().setCurrentPad(24);
    setPad(24, Lock, c.lock);
    setPad(24, Start, c.start);
    setPad(24, End, c.end);
    for (const auto& m : c.midi) sendMidi({m});
    run(64);
    EXPECT_FLOAT_EQ(padParameter(engine->program(), 24, Start), c.expectStart);
    EXPECT_FLOAT_EQ(padParameter(engine->program(), 24, End), c.expectEnd);
    const bool edited = c.midi[0][1] == 0xB0;
    EXPECT_EQ(engine->channel().regionEditCount(), edited ? 1 : 0);
  }
  // Controller 63 is pad 47's end; an editor showing another pad is not told.
  fresh();
  engine->channel().setOpen(true);
  engine->channel().setCurrentPad(3);
  sendMidi({{0, 0xB0, 63, 32}});
  run(64);
  EXPECT_FLOAT_EQ(padParameter(engine->program(), 47, End), 32.0f / 127.0f * 0.9921875f);
  EXPECT_EQ(engine->channel().regionEditCount(), 0);

  // Channel controllers.
  sendMidi({{0, 0xB0, 7, 64},
            {0, 0xB0, 11, 127},
            {0, 0xB0, 71, 0},
            {0, 0xB0, 72, 32},
            {0, 0xB0, 73, 96},
            {0, 0xB0, 74, 1}});
  run(64);
  EXPECT_FLOAT_EQ(engine->controllers().volume[0], 0.503937f);
  EXPECT_FLOAT_EQ(engine->controllers().expression[0], 1.0f);
  EXPECT_FLOAT_EQ(engine->controllers().resonance[0], 0.0f);
  EXPECT_FLOAT_EQ(engine->controllers().release[0], 32.0f / 127.0f);
  EXPECT_FLOAT_EQ(engine->controllers().attack[0], 96.0f / 127.0f);
  EXPECT_FLOAT_EQ(engine->controllers().cutoff[0], 1.0f / 127.0f);
}

TEST_F(VoiceEngine, ProgramChangeSetsTheProgramAndRefreshesTheHost) {
  sendMidi({{0, 0xC0, 0, 0}});
  hostOpcodes().clear();
  run(64);
  EXPECT_NE(std::find(hostOpcodes().begin(), hostOpcodes().end(), vst2::audioMasterUpdateDisplay),
            hostOpcodes().end());
}

TEST_F(VoiceEngine, ADamagedSampleRateNeitherStallsNorOverflowsTheTickLoop) {
  placeSample(0, mono);
  sendMidi({{0, 0x90, kPad0Note, 127}});
  for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, 44100.0f}) {
    engine->setSampleRate(rate);
    const auto out = run(300);
    for (float x : out[0]) ASSERT_TRUE(std::isfinite(x)) << rate;
  }
}

}  // namespace
}  // namespace korval::test
