// When events take effect, heard through the built plug-in as a host drives
// it: at the control ticks, one millisecond apart on one grid that runs on
// across the host's blocks, each event at the first tick at or after its
// own frame. So a note never sounds early, at most a tick late, and the
// same song sounds the same whatever block size the host uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"
#include "tools/song_player.h"

namespace korval::test {
namespace {

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};
constexpr int kBlockSizes[] = {1, 7, 44, 64, 100, 441, 512, 882, 1000, 4096};
constexpr std::uint8_t kPad0 = kFirstPadNote;
constexpr std::uint8_t kPad1 = kFirstPadNote + 1;

// Two tones in every channel, so that every frame read or interpolated
// differs from its neighbours.
tools::ZsnSample toneSample(const std::string& name, std::int32_t rate, std::int32_t length,
                            bool stereo) {
  tools::ZsnSample s;
  s.name = name;
  s.sampleRate = rate;
  s.stereo = stereo;
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (std::int32_t i = 0; i < length; ++i)
      s.frames.push_back(static_cast<std::int16_t>(9000.0 * std::sin(i * (0.17 + 0.05 * c)) +
                                                   4000.0 * std::sin(i * 1.23)));
  return s;
}

// One subcategory, so that the preview pads 0 to 3 hold these loops. The
// first two have a constant level, and a voice's first frame is silent (its
// amplitude glides up from zero), so a note's start is the frame before its
// first sound. The other two are tones, one recorded at 48 kHz.
tools::ZsnLibrary timingLibrary() {
  tools::ZsnLibrary lib;
  lib.categories.push_back(
      {"Timing",
       {{"Levels",
         {levelSample("Even", 120.0f, 4410, 12000), levelSample("Other", 120.0f, 3307, -7000, true),
          toneSample("Tone", 48000, 5000, false), toneSample("Tones", 44100, 4000, true)}}}});
  return lib;
}

tools::TimedMidi message(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2) {
  return {frame, {0, {status, data1, data2}}};
}

class EventTiming : public ::testing::Test {
 protected:
  // Renders the song at the rate in blocks of the given size and answers
  // the eight outputs, each channel whole.
  static std::vector<std::vector<float>> render(float rate, int block,
                                                const std::vector<tools::TimedMidi>& song,
                                                std::int64_t frames,
                                                void (*setUp)(vst2::AEffect*)) {
    HostedPlugin plugin(rate, block);
    EXPECT_TRUE(plugin.loaded);
    std::vector<std::vector<float>> out(kOutputCount);
    if (!plugin.loaded) return out;
    setUp(plugin.host.effect());
    tools::playSong(plugin.host, song, frames, block, [&](int n) {
      for (int c = 0; c < kOutputCount; ++c) {
        const auto& channel = plugin.host.outputs()[static_cast<std::size_t>(c)];
        out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                channel.begin(), channel.begin() + n);
      }
      return true;
    });
    return out;
  }

  ProgramLibrary library{timingLibrary()};
};

// Pad 0 plays a short one-shot region (220 frames of the loop), so that
// every note stands apart in silence.
void shortOneShots(vst2::AEffect* e) {
  e->setParameter(e, parameterIndex(0, PlaybackMode), 1.0f);
  e->setParameter(e, parameterIndex(0, End), 0.05f);
}

// The frame each note started at: the frame before the first sound after
// a silence.
std::vector<std::int64_t> noteStarts(const std::vector<float>& channel) {
  constexpr std::int64_t kSilence = 600;
  std::vector<std::int64_t> starts;
  std::int64_t quiet = kSilence;
  for (std::size_t i = 0; i < channel.size(); ++i) {
    if (channel[i] == 0.0f) {
      ++quiet;
      continue;
    }
    if (quiet >= kSilence) starts.push_back(static_cast<std::int64_t>(i) - 1);
    quiet = 0;
  }
  return starts;
}

// Notes at the first, the middle and the last frame of a block, twice over,
// each in a block of its own and far enough from the one before to be
// heard alone; then one more note after them.
std::vector<std::int64_t> framesAtBlockPositions(int block) {
  constexpr std::int64_t kApart = 2000;
  std::vector<std::int64_t> frames;
  std::int64_t earliest = 1000;
  const int offsets[] = {0, block / 2, block - 1};
  for (int round = 0; round < 2; ++round) {
    for (int offset : offsets) {
      const std::int64_t k = std::max<std::int64_t>(0, (earliest - offset + block - 1) / block);
      frames.push_back(k * block + offset);
      earliest = frames.back() + kApart;
    }
  }
  frames.push_back(earliest + 17);
  return frames;
}

TEST_F(EventTiming, NotesAtEveryFrameOfABlockStartWithinATickAfterTheirFrame) {
  for (const float rate : kRates) {
    const double tick = rate * 0.001;
    for (const int block : kBlockSizes) {
      SCOPED_TRACE("rate " + std::to_string(rate) + ", block " + std::to_string(block));
      const std::vector<std::int64_t> frames = framesAtBlockPositions(block);
      std::vector<tools::TimedMidi> song;
      for (std::int64_t f : frames) song.push_back(message(f, 0x90, kPad0, 100));
      const auto out = render(rate, block, song, frames.back() + 3000, shortOneShots);
      const std::vector<std::int64_t> starts = noteStarts(out[0]);
      EXPECT_EQ(starts.size(), frames.size()) << "every note, and the one after them, plays";
      if (starts.size() != frames.size()) continue;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(starts[i], frames[i]) << "note at frame " << frames[i] << " sounds early";
        EXPECT_LT(static_cast<double>(starts[i] - frames[i]), tick)
            << "note at frame " << frames[i] << " starts at " << starts[i];
      }
    }
  }
}

// Pad 1 on its own pair with a release, pad 0 looping on the first.
void secondPadApart(vst2::AEffect* e) {
  e->setParameter(e, parameterIndex(1, Release), 0.2f);
  e->setParameter(e, parameterIndex(1, Output), 1.0f);
}

// As secondPadApart, and the tones filtered, each on a pair of its own:
// pad 2 in reverse through a resonant band-pass with an attack, pad 3 a
// short one-shot through a resonant low-pass with a release.
void tonesFiltered(vst2::AEffect* e) {
  secondPadApart(e);
  struct Setting {
    int pad;
    SlotParameter parameter;
    float value;
  };
  const Setting settings[] = {
      {2, Output, 2.0f},       {2, FilterActive, 1.0f}, {2, FilterType, 2.0f},
      {2, Cutoff, 0.5f},       {2, Resonance, 0.9f},    {2, Reverse, 1.0f},
      {2, Attack, 0.15f},      {3, Output, 3.0f},       {3, FilterActive, 1.0f},
      {3, Cutoff, 0.35f},      {3, Resonance, 0.7f},    {3, FilterSlope, 1.0f},
      {3, PlaybackMode, 1.0f}, {3, End, 0.4f},          {3, Release, 0.1f},
  };
  for (const Setting& s : settings) e->setParameter(e, parameterIndex(s.pad, s.parameter), s.value);
}

// All sound off and all notes off stop the notes before them in their
// block, and only those: they act at their own tick, in their place among
// the notes.
TEST_F(EventTiming, AllSoundOffAndAllNotesOffStopOnlyTheNotesBeforeThem) {
  for (const std::uint8_t controller : {120, 123}) {
    SCOPED_TRACE(controller);
    const std::vector<tools::TimedMidi> song = {message(0, 0x90, kPad0, 100),
                                                message(200, 0xB0, controller, 0),
                                                message(300, 0x90, kPad1, 100)};
    const auto out = render(44100.0f, 512, song, 2048, secondPadApart);
    const auto& stopped = out[0];
    const auto& after = out[2];
    std::int64_t lastSound = -1;
    for (std::size_t i = 0; i < stopped.size(); ++i)
      if (stopped[i] != 0.0f) lastSound = static_cast<std::int64_t>(i);
    EXPECT_GE(lastSound, 199) << "the note before it plays up to its tick";
    EXPECT_LT(lastSound, 200 + 45) << "and stops there";
    const std::vector<std::int64_t> starts = noteStarts(after);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_GE(starts[0], 300);
    EXPECT_LT(starts[0], 300 + 45);
    EXPECT_NE(after.back(), 0.0f) << "the note after it still plays";
  }
}

// A song of notes, releases, controllers and region edits, some on tick
// boundaries, some a frame before or after one, some on the same frame;
// the tones' pads play along with pads 0 and 1.
std::vector<tools::TimedMidi> mixedSong() {
  std::vector<tools::TimedMidi> song;
  std::uint32_t x = 12345;
  std::int64_t frame = 0;
  for (int i = 0; i < 60; ++i) {
    x = x * 1103515245u + 12345u;
    const std::uint32_t r = x >> 8;
    switch (r % 4) {
      case 0:
        frame = (frame / 441 + 2) * 441;  // on a boundary at 44.1 kHz
        break;
      case 1:
        frame = (frame / 441 + 1) * 441 - 1;
        break;
      case 2:
        frame += static_cast<std::int64_t>(r % 997);
        break;
      default:
        break;  // the frame of the event before
    }
    const std::uint8_t value = static_cast<std::uint8_t>(r % 128);
    // Each note and release of pad 0 or 1 comes with one of a tone's pads.
    const std::uint8_t tone = (r >> 9) & 1 ? kPad0 + 3 : kPad0 + 2;
    switch ((r >> 4) % 6) {
      case 0:
      case 1:
        song.push_back(message(frame, 0x90, (r & 1) ? kPad1 : kPad0, value | 1));
        song.push_back(message(frame, 0x90, tone, value | 1));
        break;
      case 2:
        song.push_back(message(frame, 0x80, (r & 1) ? kPad1 : kPad0, 0));
        song.push_back(message(frame, 0x80, tone, 0));
        break;
      case 3:
        song.push_back(message(frame, 0xB0, 74, value));  // cutoff
        break;
      case 4:
        song.push_back(message(frame, 0xB0, 7, value));  // volume
        break;
      default:
        song.push_back(message(frame, 0xB0, 18, value));  // pad 25's start
        break;
    }
  }
  song.push_back(message(frame + 500, 0xB0, 123, 0));
  song.push_back(message(frame + 900, 0x90, kPad0, 90));
  return song;
}

// Every event takes effect on the same frame at every block size, and
// every voice renders the same however a block's end cuts its run between
// two ticks, so the song comes out the same to the last bit: looped and
// one-shot, forward and reverse, mono and stereo, filtered or not, played
// frame by frame or resampled (44.1 kHz tones at 48 and 96 kHz, a 48 kHz
// tone at 44.1 and 96 kHz).
TEST_F(EventTiming, TheSameSongRendersAlikeAtEveryBlockSize) {
  const std::vector<tools::TimedMidi> song = mixedSong();
  const std::int64_t frames = song.back().frame + 20000;
  std::vector<int> blocks(std::begin(kBlockSizes), std::end(kBlockSizes));
  blocks.push_back(8192);
  for (const float rate : kRates) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const auto reference = render(rate, 8192, song, frames, tonesFiltered);
    ASSERT_EQ(reference[0].size(), static_cast<std::size_t>(frames));
    EXPECT_GE(noteStarts(reference[0]).size(), 2u);
    EXPECT_GE(noteStarts(reference[2]).size(), 1u);
    for (const int pair : {4, 6}) {
      const auto& tone = reference[static_cast<std::size_t>(pair)];
      EXPECT_TRUE(std::any_of(tone.begin(), tone.end(), [](float x) { return x != 0.0f; }))
          << "the tone on outputs " << pair << " and " << pair + 1 << " sounds";
    }
    for (const int block : blocks) {
      const auto heard = render(rate, block, song, frames, tonesFiltered);
      for (int c = 0; c < kOutputCount; ++c) {
        const auto& a = reference[static_cast<std::size_t>(c)];
        const auto& b = heard[static_cast<std::size_t>(c)];
        ASSERT_EQ(a.size(), b.size());
        if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0) continue;
        std::size_t i = 0;
        while (std::memcmp(&a[i], &b[i], sizeof(float)) == 0) ++i;
        ADD_FAILURE() << "block " << block << ", channel " << c << ", frame " << i << ": " << b[i]
                      << " where block 8192 gives " << a[i];
      }
    }
  }
}

}  // namespace
}  // namespace korval::test
