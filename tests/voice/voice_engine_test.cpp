// The voice pool on its own: voice choice, note-on's readings of the
// pad's parameters, note-off, the control-rate update and the stops the
// user-interface thread asks for, with samples laid out by hand as the
// cache lays them out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "program/parameter_table.h"
#include "tests/support/test_sample.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval::test {
namespace {

// Tests name a note as this plus the pad number, so pad 5 is kPad0Note + 5.
constexpr int kPad0Note = kFirstPadNote;

// Entries held for pad records, as the cache holds them.
class PlacedSamples final : public SampleLookup {
 public:
  // Scans from entry 0 and returns the first match, so two pads with equal records would both
  // resolve to the lower entry; placeSample keeps the records distinct for that reason.
  const SampleEntry* find(const PadSource& key) const noexcept override {
    // The reference count is tested first, so an entry that was never placed cannot match,
    // whatever its key holds.
    for (const SampleEntry& e : entries)
      if (e.refCount > 0 && samePadSource(e.key, key)) return &e;
    return nullptr;
  }
  // Indexed by pad number. The array is fixed in size, so entry addresses stay put while voices
  // point at them, and tests can compare a voice's sample with &samples.entries[pad].
  std::array<SampleEntry, kPadCount> entries{};
};

// Holds the program, the sample lookup, the controllers and the pool as plain members. The helpers
// pass them to the pool on each call, so a test can change a parameter, a controller or the rate
// between two calls and the next note or tick sees the change.
class VoiceEngine : public ::testing::Test {
 public:
  // Every pad cleared, with the parameter defaults (Output 0), every
  // controller at 1, every voice idle, at 44.1 kHz.
  void SetUp() override {
    // Everything a row can change is put back here, because the allocation test also calls SetUp
    // by hand between its rows.
    program = ProgramData{};
    for (int pad = 0; pad < kPadCount; ++pad) {
      program.pads[pad].sampleRef = {kNoSample, kNoSample, kNoSample};
      // The loop stops one short of the parameter count, so the last parameter is not taken from
      // the table and keeps the value ProgramData{} gave it.
      for (int p = 0; p < kSlotParameterCount - 1; ++p)
        setPad(pad, static_cast<SlotParameter>(p), kParameterTable[p].defaultValue);
    }
    // Fills the whole struct as one run of floats starting at volume. This relies on volume being
    // the first member and on every member being made of floats.
    float* values = &controllers.volume[0];
    for (std::size_t i = 0; i < sizeof(ChannelControllers) / sizeof(float); ++i) values[i] = 1.0f;
    samples.entries = {};
    pool.clear();
    rate = 44100.0f;
  }

  // Puts sample on pad, held under the pad's record as acquisition would.
  void placeSample(int pad, TestSample& sample) {
    PadSource& source = program.pads[pad];
    source = PadSource{};
    source.sampleRef = {0, 0, static_cast<std::uint8_t>(pad % 24)};
    // The sample reference repeats every 24 pads, so pads 0 and 24 share one; the tempos, 120 and
    // 144, are what tell their records apart.
    source.tempo = 120.0f + pad;  // distinct records, distinct entries
    SampleEntry& entry = samples.entries[static_cast<std::size_t>(pad)];
    entry = sample.entry;
    // Set after the entry is copied, since the copy overwrites the key. It must equal the pad's
    // record, or find will not return this entry for the pad.
    entry.key = source;
    // Makes the entry visible to find, which skips entries with a count of zero.
    entry.refCount = 1;
  }
  void setPad(int pad, SlotParameter p, float value) {
    program.parameters[parameterIndex(pad, p)] = value;
  }
  const VoiceSlot& voice(int i) const { return pool.voice(i); }
  int soundingVoices() const {
    int n = 0;
    // Adds one for each voice that is not idle, so a releasing voice still counts as sounding.
    for (const VoiceSlot& v : pool.voices()) n += v.state != VoiceState::Idle;
    return n;
  }
  void noteOn(std::int32_t channel, std::int32_t note, float velocity) {
    // The rate given here decides whether the voice gets a direct or a resampled kernel, so a test
    // must change rate before the note, not after it.
    pool.noteOn(channel, note, velocity, program, samples, rate);
  }
  void noteOff(std::int32_t note) { pool.noteOff(note); }
  void update() { pool.update(program, controllers); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) update();
  }
  // A held note on every pad, pad k on voice k, releasing in ten ticks; the
  // attack Attack (except pad `other`'s, otherAttack).
  void holdEveryPad(float attack, int other = -1, float otherAttack = 0.0f) {
    // With the default other of -1 no pad matches, and every pad gets the same attack.
    for (int pad = 0; pad < kPadCount; ++pad) {
      placeSample(pad, mono);
      setPad(pad, Attack, pad == other ? otherAttack : attack);
      setPad(pad, Release, 0.0f);
    }
    // Pad k lands on voice k only if the pool is idle beforehand, as idle voices are handed out
    // from the lowest index. No update runs between the notes, so they all start level.
    for (int pad = 0; pad < kPadCount; ++pad) noteOn(0, kPad0Note + pad, 1.0f);
  }
  // frames into eight cleared buffers, a control update every 44 frames.
  std::vector<std::vector<float>> run(int frames) {
    std::vector<std::vector<float>> out(kOutputCount,
                                        std::vector<float>(static_cast<std::size_t>(frames)));
    float* pointers[kOutputCount];
    for (int c = 0; c < kOutputCount; ++c) pointers[c] = out[static_cast<std::size_t>(c)].data();
    // A block that is not a multiple of 44 ends with a shorter piece: 256 frames are five pieces
    // of 44 and one of 36, which makes six control updates.
    for (int done = 0; done < frames; done += 44) {
      update();
      pool.render(pointers, done, std::min(44, frames - done), 44100.0f / rate);
    }
    return out;
  }

  // The length of 1000 frames is where the expected positions come from: a Start of 0.25 is frame
  // 250, and the whole sample ends at 1000.
  TestSample mono{{std::vector<std::int16_t>(1000, 16384)}};
  TestSample stereo{{scrambledFrames(1000, 1), scrambledFrames(1000, 2)}};
  ProgramData program{};
  PlacedSamples samples;
  ChannelControllers controllers{};
  VoicePool pool;
  float rate = 44100.0f;
};

// ---- voice choice ----

TEST_F(VoiceEngine, AllocationPrefersIdleThenFurthestReleaseThenSustain) {
  struct Setup {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and receive the fixture as t.
    void (*arrange)(VoiceEngine&);
    int expected;
  };
  const Setup setups[] = {
      {"all held in sustain: the earliest",
       [](VoiceEngine& t) {
         t.holdEveryPad(0.0f);
         // An attack of 0 lasts ten ticks, so twelve bring all the voices into sustain with two to
         // spare. With all of them equal, the lowest index is chosen.
         t.ticks(12);
       },
       0},
      {"0..46 idle, 47 attacking: voice 0",
       [](VoiceEngine& t) {
         t.holdEveryPad(0.0f, 47, 1.0f);
         t.ticks(12);
         for (int pad = 0; pad < 47; ++pad) t.noteOff(kPad0Note + pad);
         // Twelve ticks outlast the ten-tick release, so voices 0 to 46 are idle again while voice
         // 47 is still in its long attack.
         t.ticks(12);
       },
       0},
      {"a releasing voice before an idle one: the idle one",
       [](VoiceEngine& t) {
         t.holdEveryPad(0.0f);
         t.ticks(12);
         t.noteOff(kPad0Note + 9);
         t.ticks(7);
         t.noteOff(kPad0Note + 3);
         t.ticks(3);  // voice 9 idle after its ten ticks, voice 3 at 0.3
       },
       9},
      {"two releasing: the one further into its release",
       [](VoiceEngine& t) {
         // The expected voice has the higher index and was released first, so a choice by index or
         // by latest release would give 5 and fail.
         t.holdEveryPad(0.0f);
         t.ticks(12);
         t.noteOff(kPad0Note + 20);
         t.ticks(4);
         t.noteOff(kPad0Note + 5);
         t.ticks(3);  // voice 20 at 0.7, voice 5 at 0.3
       },
       20},
      {"all held, sustain before attack",
       [](VoiceEngine& t) {
         // Only pad 30 has the short attack, so after twelve ticks it alone is in sustain.
         t.holdEveryPad(1.0f, 30, 0.0f);
         t.ticks(12);
       },
       30},
      {"all attacking: the one furthest in",
       [](VoiceEngine& t) {
         // Pad 12's attack takes 1010 ticks, so after twelve it is about 0.012 of the way in; the
         // others, with a slower attack, have covered less.
         t.holdEveryPad(1.0f, 12, 0.5f);
         t.ticks(12);
       },
       12},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    // The framework runs SetUp once per test, not once per row, so voices and parameters left by
    // the previous row are cleared here.
    SetUp();
    s.arrange(*this);
    // allocate returns a voice in the pool's own array, so subtracting the array's start gives its
    // index.
    EXPECT_EQ(&pool.allocate() - pool.voices().data(), s.expected);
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
  // The rows fix where each reading changes. Reverse turns on at 0.5 itself, FilterActive only
  // above it. Filter type and slope drop the fraction and are held to 0..3 and 0..1. Output is
  // doubled, cut to a whole number and held to 0..6: 0.75 becomes 1.5, then 1, while 7 ends at 6.
  // A Start of 1.0 puts the loop start at 1000, past the last frame, so the position falls back to
  // 0.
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
    // Output lies outside the loop above, so it is reset separately. This must come before the
    // case's own value, or the Output rows would be overwritten with 0.
    setPad(0, Output, 0.0f);
    setPad(0, c.parameter, c.value);
    // Frees voice 0, so that the note lands where the check looks.
    pool.clear();
    noteOn(0, kPad0Note, 1.0f);
    EXPECT_TRUE(c.check(voice(0)));
  }
}

TEST_F(VoiceEngine, NoteOnPlacesForwardAndReverseRegions) {
  placeSample(0, mono);
  setPad(0, Start, 0.25f);
  setPad(0, End, 0.75f);
  noteOn(0, kPad0Note, 0.5f);
  const VoiceSlot& f = voice(0);
  EXPECT_EQ(f.state, VoiceState::Attack);
  EXPECT_TRUE(f.held);
  EXPECT_EQ(f.velocity, 0.5f);
  // The voice points at the cache's entry itself, not at a copy; stopVoicesOf finds voices by that
  // entry.
  EXPECT_EQ(f.sample, &samples.entries[0]);
  EXPECT_EQ(f.loopStart, 250.0f);
  EXPECT_EQ(f.loopEnd, 750.0f);
  EXPECT_EQ(f.position, 250.0);
  EXPECT_EQ(f.kernel, renderForwardMonoDirect);

  // The first note is still held, so the next one goes to voice 1.
  setPad(0, Reverse, 1.0f);
  noteOn(0, kPad0Note, 0.5f);
  const VoiceSlot& r = voice(1);
  EXPECT_EQ(r.sampleEnd, 0.0f);
  EXPECT_EQ(r.sampleStart, 1000.0f);
  // In reverse the ends swap: play runs from 750 down to 250, and the position begins 0.001 below
  // the upper edge.
  EXPECT_EQ(r.loopEnd, 250.0f);
  EXPECT_EQ(r.loopStart, 750.0f);
  EXPECT_NEAR(r.position, 749.999, 1e-9);

  // A reverse voice whose region ends at 0 starts just below the length.
  setPad(0, End, 0.0f);
  noteOn(0, kPad0Note, 0.5f);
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
  // Each mix of direction, channel count and sample rate appears once, with the filter on in half
  // of the rows.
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
    pool.clear();
    noteOn(0, kPad0Note + c.pad, 1.0f);
    EXPECT_EQ(voice(0).kernel, c.expected) << "pad " << c.pad;
  }
  // At a host rate of 48 kHz the 48 kHz sample plays frame by frame.
  rate = 48000.0f;
  // The pool is not cleared here, so the last row's note keeps voice 0 and this one takes voice 1.
  // Pad 3 also keeps that row's settings, reverse on and filter off.
  noteOn(0, kPad0Note + 3, 1.0f);
  EXPECT_EQ(voice(1).kernel, renderReverseStereoDirect);
}

TEST_F(VoiceEngine, NotesWithoutAPlayableSampleChangeNoVoice) {
  placeSample(0, mono);
  // These two notes lie just outside the range that the pads answer to, one on either side.
  for (int note : {35, 84}) noteOn(0, note, 1.0f);
  // The entry stays cached and counted; it is the pad's record that no longer names a sample.
  program.pads[0].sampleRef.sample = kNoSample;
  noteOn(0, kPad0Note, 1.0f);
  noteOn(0, kPad0Note + 5, 1.0f);  // pad 5 has nothing cached
  EXPECT_EQ(soundingVoices(), 0);
}

TEST_F(VoiceEngine, OneNoteOffReleasesOneVoice) {
  placeSample(0, mono);
  setPad(0, Volume, 1.0f);
  setPad(0, Attack, 0.5f);  // 1010 ticks
  noteOn(0, kPad0Note, 1.0f);
  noteOn(0, kPad0Note, 1.0f);
  while (voice(0).phase < 0.4f) update();
  // Each tick moves the phase by about 1/1010, so the loop above overshoots 0.4 by less than the
  // 0.001 allowed below. The level is copied because the release will change the envelope.
  const float level = voice(0).envelope;
  ASSERT_NEAR(level, 0.4f, 0.001f);
  // Both voices play the same note and started together; the note-off goes to the lower index and
  // leaves the other held.
  noteOff(kPad0Note);
  EXPECT_EQ(voice(0).state, VoiceState::Release);
  EXPECT_FALSE(voice(0).held);
  EXPECT_EQ(voice(0).releaseLevel, level);
  EXPECT_EQ(voice(1).state, VoiceState::Attack);
  EXPECT_TRUE(voice(1).held);
  noteOff(kPad0Note);
  EXPECT_EQ(voice(1).state, VoiceState::Release);
  noteOff(kPad0Note);  // nothing left to release
  // No update has run since the note-offs, so both voices are still in release and counted.
  EXPECT_EQ(soundingVoices(), 2);
}

// ---- stops from the user-interface thread ----

TEST_F(VoiceEngine, StopsSilenceTheVoicesAskedForOnly) {
  placeSample(30, mono);
  placeSample(31, stereo);
  noteOn(0, kPad0Note + 30, 1.0f);  // voice 0, released below
  noteOn(0, kPad0Note + 30, 1.0f);  // voice 1, held
  noteOn(0, kPad0Note + 31, 1.0f);  // voice 2, another pad
  // Takes voice 0 out of the held state, which is what lets the next stop tell it from voice 1 on
  // the same pad.
  noteOff(kPad0Note + 30);
  ASSERT_EQ(voice(0).state, VoiceState::Release);

  // A pad's held voices stop; its releasing ones and other pads' play on.
  pool.stopHeldVoicesOfPad(30);
  // No update runs between the stop and these checks: the voice must be idle, and must have let go
  // of its sample, as soon as the call returns.
  EXPECT_EQ(voice(1).state, VoiceState::Idle);
  EXPECT_FALSE(voice(1).held);
  EXPECT_EQ(voice(1).sample, nullptr);
  EXPECT_EQ(voice(0).state, VoiceState::Release);
  EXPECT_EQ(voice(2).state, VoiceState::Attack);

  // Every voice of an entry stops, releasing ones too.
  pool.stopVoicesOf(samples.entries[30]);
  EXPECT_EQ(voice(0).state, VoiceState::Idle);
  EXPECT_EQ(voice(0).sample, nullptr);
  EXPECT_EQ(voice(2).state, VoiceState::Attack);
  EXPECT_EQ(voice(2).sample, &samples.entries[31]);

  pool.stopAll();
  EXPECT_EQ(soundingVoices(), 0);
}

// ---- control-rate update ----

TEST(AmplitudeCurve, MapsTheEnvelope) {
  EXPECT_EQ(amplitudeCurve(0.0f), 0.0f);
  // 0.5 / (4 - 1.5) is 0.2. The same formula gives exactly 0 and 1 at the two ends.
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
  // The four counts fit 10 + 8000 x attack cubed x controller: 0.5 cubed is 0.125, giving 1010,
  // and full attack at half controller gives 4010. Either factor at 0 leaves the ten-tick minimum.
  const Case cases[] = {{0.0f, 1.0f, 10}, {0.5f, 1.0f, 1010}, {1.0f, 0.5f, 4010}, {1.0f, 0.0f, 10}};
  placeSample(0, mono);
  // At full pad volume the envelope climbs to 1, which the last check of each row expects.
  setPad(0, Volume, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attack " << c.attack << " controller " << c.controller);
    setPad(0, Attack, c.attack);
    controllers.attack[0] = c.controller;
    pool.clear();
    noteOn(0, kPad0Note, 1.0f);
    int ticks = 0;
    // The cap ends the loop if an attack never finishes; the tick count then fails the check
    // below.
    while (voice(0).state == VoiceState::Attack && ticks < 20000) {
      update();
      ++ticks;
      // A ten-tick attack rises by a tenth per tick, so the envelope has already moved on the very
      // first one.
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
  noteOn(0, kPad0Note, 1.0f);
  while (voice(0).phase < 0.4f) update();
  const float level = voice(0).envelope;
  EXPECT_NEAR(level, 0.4f, 0.001f);
  noteOff(kPad0Note);
  // The fall is linear and scaled by the level at note-off: from 0.4 each tick takes off 0.04, so
  // the fifth leaves 0.2. A release started part-way through an attack lasts as long as one from
  // full level.
  for (int tick = 1; tick <= 9; ++tick) {
    update();
    EXPECT_NEAR(voice(0).envelope, level * (1.0f - 0.1f * tick), 1e-5f) << tick;
  }
  // The tenth tick ends the release: the voice goes idle, drops its sample and has a target of
  // zero.
  update();
  EXPECT_EQ(voice(0).state, VoiceState::Idle);
  EXPECT_EQ(voice(0).sample, nullptr);
  EXPECT_EQ(voice(0).targetAmplitude, 0.0f);
}

TEST_F(VoiceEngine, TargetAmplitudeFactors) {
  struct Case {
    const char* name;
    float volume, velocity, volumeController, expressionController, expected;
  };
  // Each factor has its own curve. Pad volume goes through amplitudeCurve, so 0.5 gives 0.2. The
  // two controllers are multiplied and cubed: 0.25 cubed is 0.015625. Velocity counts as it is.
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
    controllers.volume[0] = c.volumeController;
    controllers.expression[0] = c.expressionController;
    pool.clear();
    noteOn(0, kPad0Note, c.velocity);
    // Twelve ticks must carry the note through its default attack, since the expected values hold
    // for sustain.
    for (int i = 0; i < 12; ++i) update();
    EXPECT_EQ(voice(0).state, VoiceState::Sustain);
    EXPECT_FLOAT_EQ(voice(0).targetAmplitude, c.expected);
  }
}

TEST_F(VoiceEngine, FilterFollowsCutoffAndResonanceOnlyWhenOn) {
  placeSample(0, mono);
  setPad(0, Cutoff, 0.5f);
  setPad(0, Resonance, 0.8f);
  controllers.cutoff[0] = 0.5f;
  controllers.resonance[0] = 0.5f;
  noteOn(0, kPad0Note, 1.0f);
  update();
  EXPECT_EQ(voice(0).filter.cutoff, 0.0f) << "filter off: untouched";
  // Whether the filter is on is read at note-on, so a second note is needed and voice 1 is the one
  // checked.
  setPad(0, FilterActive, 1.0f);
  noteOn(0, kPad0Note, 1.0f);
  update();
  // Pad value times controller is 0.25, which is cubed and scaled by 22050, giving about 344.5.
  EXPECT_FLOAT_EQ(voice(1).filter.cutoff, 0.25f * 0.25f * 0.25f * 22050.0f);
  EXPECT_FLOAT_EQ(voice(1).filter.resonance, 0.4f);
  // The noise amount follows the resonance: 0.3 x 0.4 is 0.12.
  EXPECT_FLOAT_EQ(voice(1).filter.noiseAmount, 0.12f);
}

TEST_F(VoiceEngine, HostileParametersNeverReachTheSignal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  placeSample(0, stereo);
  for (float bad : {nan, inf, -inf, 1e30f, -7.0f}) {
    SCOPED_TRACE(bad);
    // Unlike the loop in SetUp, this one covers the last parameter too.
    for (int p = 0; p < kSlotParameterCount; ++p) setPad(0, static_cast<SlotParameter>(p), bad);
    // Bad values such as NaN or -7 would leave the filter off, so it is forced on to put its path
    // under test as well.
    setPad(0, FilterActive, 1.0f);
    pool.clear();
    // The first note has a bad velocity as well as bad parameters; the second has a good velocity,
    // so the parameters are also tried without it.
    noteOn(0, kPad0Note, bad);
    noteOn(0, kPad0Note, 1.0f);
    // Twenty blocks are 5120 frames and 120 control updates, against a sample of 1000 frames.
    for (int block = 0; block < 20; ++block) {
      const auto out = run(256);
      for (const auto& channel : out)
        for (float x : channel) ASSERT_TRUE(std::isfinite(x));
    }
    for (int i = 0; i < 2; ++i) {
      const VoiceSlot& v = voice(i);
      // A voice that has already gone idle has no playing position to check.
      if (v.state == VoiceState::Idle) continue;
      // A NaN position fails both comparisons, so these bounds catch that too.
      EXPECT_GE(v.position, 0.0);
      EXPECT_LE(v.position, 1000.0);
    }
  }
}

}  // namespace
}  // namespace korval::test
