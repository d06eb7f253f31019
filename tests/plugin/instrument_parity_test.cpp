// The plug-in adds nothing to the sound: the built plug-in, loaded as a
// host loads it, and the instrument linked directly render the same frames
// for the same state and the same events, block by block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "instrument/instrument.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

struct TimedMessage {
  int block;
  tools::MidiMessage message;
};

// Kit pads 24..26 on the fixture library's three loops: one as read, one
// filtered on the second pair, one reversed and prepared to 90 BPM on the
// third; attack and release long enough to be heard gliding.
ProgramData paritySong() {
  Instrument maker;
  maker.resume();
  EXPECT_TRUE(maker.libraryOpen());
  maker.assignPadFromLibrary(60, 0, 0, 0);
  maker.assignPadFromLibrary(61, 0, 0, 1);
  maker.assignPadFromLibrary(62, 1, 0, 0);
  const std::pair<int, float> settings[] = {
      {parameterIndex(24, Attack), 0.2f},       {parameterIndex(24, Release), 0.3f},
      {parameterIndex(25, FilterActive), 1.0f}, {parameterIndex(25, Cutoff), 0.4f},
      {parameterIndex(25, Resonance), 0.7f},    {parameterIndex(25, Output), 1.0f},
      {parameterIndex(26, Reverse), 1.0f},      {parameterIndex(26, Output), 2.0f},
      {parameterIndex(26, Volume), 0.6f},
  };
  for (const auto& [index, value] : settings) maker.setParameter(index, value);
  ProgramData song = maker.state();
  song.pads[26].tempo = 90.0f;
  return song;
}

// Notes at the first, a middle and the last frame of blocks, controllers of
// every kind the instrument reads (channel, region, bend, program change,
// reset, all notes off) and notes again after them.
std::vector<TimedMessage> parityEvents(int blockFrames) {
  const int last = blockFrames - 1, middle = blockFrames / 2;
  return {
      {0, {0, {0x90, 60, 100}}},     {0, {middle, {0x91, 61, 80}}},
      {1, {last, {0x90, 62, 127}}},  {3, {middle, {0xB0, 74, 20}}},
      {4, {0, {0xB0, 7, 90}}},       {5, {last, {0xE0, 0x10, 0x50}}},
      {6, {middle, {0xB0, 16, 40}}}, {7, {middle, {0xB0, 17, 100}}},
      {8, {0, {0x80, 60, 0}}},       {9, {last, {0x90, 60, 64}}},
      {10, {middle, {0xC0, 0, 0}}},  {11, {0, {0xB0, 121, 0}}},
      {12, {middle, {0x81, 61, 0}}}, {14, {last, {0xB0, 123, 0}}},
      {16, {0, {0x90, 61, 100}}},    {16, {middle, {0x90, 62, 100}}},
      {20, {middle, {0x80, 62, 0}}}, {24, {last, {0x90, 60, 120}}},
  };
}

class InstrumentParity : public ::testing::TestWithParam<int> {};

TEST_P(InstrumentParity, ThePluginAndTheInstrumentRenderTheSameFrames) {
  const int frames = GetParam();
  ProgramLibrary library;
  const ProgramData song = paritySong();

  HostedPlugin plugin(44100.0f, frames);
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ASSERT_EQ(plugin.setChunk(&song, sizeof(song)), kProgramDataSize);

  Instrument instrument;
  instrument.setSampleRate(44100.0f);
  instrument.setBlockSize(frames);
  instrument.resume();
  ASSERT_EQ(instrument.setState(&song, sizeof(song)), kProgramDataSize);
  ASSERT_TRUE(sameBytes(plugin.chunk(), instrument.state()));

  const std::vector<TimedMessage> events = parityEvents(frames);
  std::vector<std::vector<float>> own(kOutputCount,
                                      std::vector<float>(static_cast<std::size_t>(frames)));
  float* ownPointers[kOutputCount];
  for (int c = 0; c < kOutputCount; ++c) ownPointers[c] = own[static_cast<std::size_t>(c)].data();
  double energy = 0.0;
  const int blocks = 30 * 512 / frames;
  for (int block = 0; block < blocks; ++block) {
    std::vector<tools::MidiMessage> batch;
    for (const TimedMessage& e : events) {
      if (e.block * 512 / frames != block) continue;
      batch.push_back(e.message);
      instrument.midiMessage(e.message.deltaFrames, e.message.bytes[0], e.message.bytes[1],
                             e.message.bytes[2]);
    }
    if (!batch.empty()) {
      EXPECT_EQ(plugin.host.sendMidi(batch), 1) << "block " << block;
    }
    plugin.host.processReplacing(frames);
    for (auto& channel : own) std::fill(channel.begin(), channel.end(), 0.0f);
    instrument.render(ownPointers, frames);
    for (int c = 0; c < kOutputCount; ++c) {
      const auto& theirs = plugin.host.outputs()[static_cast<std::size_t>(c)];
      const auto& ours = own[static_cast<std::size_t>(c)];
      ASSERT_EQ(std::memcmp(theirs.data(), ours.data(), sizeof(float) * ours.size()), 0)
          << "block " << block << ", output " << c;
      for (float x : ours) energy += static_cast<double>(x) * x;
    }
  }
  EXPECT_GT(energy, 1.0) << "the song is heard";
  plugin.host.unload();
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, InstrumentParity, ::testing::Values(512, 100, 441),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korval::test
