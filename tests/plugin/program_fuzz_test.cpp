// Chunks and program files from outside: any bytes must be safe to load and
// to play. Each case loads a hostile record, plays every pad and checks that
// the outputs stay finite (the sanitizer build checks that nothing is read
// or written outside a table or buffer on the way).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "instrument/program_files.h"
#include "program/parameter_table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"

namespace korval::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Plays all 48 pads, some controllers and a few blocks; answers the number
// of output values that are not finite.
std::int64_t playEverything(tools::PluginHost& host, int blocks = 12) {
  std::vector<tools::MidiMessage> notes;
  for (int note = 36; note <= 83; ++note)
    notes.push_back({(note * 7) % 512, {0x90, static_cast<std::uint8_t>(note), 127}});
  std::int64_t bad = 0;
  for (int b = 0; b < blocks; ++b) {
    if (b == 0) host.sendMidi(notes);
    if (b == 3)
      host.sendMidi({{0, {0xB0, 74, 0}},
                     {5, {0xB0, 71, 127}},
                     {9, {0xB0, 16, 127}},
                     {20, {0xB0, 17, 0}},
                     {30, {0xB0, 7, 127}}});
    if (b == 6) {
      std::vector<tools::MidiMessage> offs;
      for (int note = 36; note <= 83; ++note)
        offs.push_back({100, {0x80, static_cast<std::uint8_t>(note), 0}});
      host.sendMidi(offs);
    }
    if (b == 8) host.sendMidi(notes);
    host.processReplacing(512);
    for (const auto& channel : host.outputs())
      for (std::size_t i = 0; i < 512; ++i) bad += !std::isfinite(channel[i]);
  }
  return bad;
}

// A record naming real samples on every pad, with loop settings that use
// every kernel (reverse, filter, stereo, resampled at 48 kHz).
ProgramData playableRecord(HostedPlugin& plugin) {
  ProgramData p = plugin.chunk();
  for (int pad = 0; pad < kPadCount; ++pad) {
    p.pads[pad] = pad % 3 == 2 ? sourceOf(0, 0, 0, 100.0f) : sourceOf(1, 0, pad % 2, 120.0f);
    p.parameters[parameterIndex(pad, Reverse)] = (pad / 2) % 2 ? 1.0f : 0.0f;
    p.parameters[parameterIndex(pad, FilterActive)] = (pad / 4) % 2 ? 1.0f : 0.0f;
    p.parameters[parameterIndex(pad, Output)] = static_cast<float>(pad % 4);
  }
  return p;
}

// The baseline of the hostile cases below: the record really plays, on
// every output pair.
TEST(PlayableRecord, SoundsOnEveryPair) {
  ProgramLibrary library;
  HostedPlugin plugin(48000.0f);
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ProgramData p = playableRecord(plugin);
  plugin.setChunk(&p, sizeof(p));
  std::vector<tools::MidiMessage> notes;
  for (int note = 36; note <= 83; ++note)
    notes.push_back({0, {0x90, static_cast<std::uint8_t>(note), 127}});
  plugin.host.sendMidi(notes);
  float peak[8] = {};
  for (int b = 0; b < 8; ++b) {
    plugin.host.processReplacing(512);
    for (int c = 0; c < 8; ++c)
      for (std::size_t i = 0; i < 512; ++i)
        peak[c] =
            std::max(peak[c], std::fabs(plugin.host.outputs()[static_cast<std::size_t>(c)][i]));
  }
  for (int c = 0; c < 8; ++c) EXPECT_GT(peak[c], 0.01f) << "output " << c;
}

struct ValueCase {
  const char* label;
  float value;
};

const ValueCase kHostileValues[] = {
    {"NaN", kNaN},   {"Inf", kInf},         {"MinusInf", -kInf},
    {"Huge", 1e30f}, {"MinusHuge", -1e30f}, {"Negative", -0.75f},
    {"Above", 7.5f}, {"Denormal", 1e-40f},  {"IntMax", 2147483648.0f},
};

class HostileParameter : public ::testing::TestWithParam<std::tuple<int, ValueCase>> {};

TEST_P(HostileParameter, NeverReachesOutsideABufferNorTheOutputAsNaN) {
  ProgramLibrary library;
  HostedPlugin plugin(48000.0f);
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ProgramData p = playableRecord(plugin);
  const auto [parameter, value] = GetParam();
  for (int pad = 0; pad < kPadCount; ++pad)
    p.parameters[parameterIndex(pad, static_cast<SlotParameter>(parameter))] = value.value;
  plugin.setChunk(&p, sizeof(p));
  EXPECT_EQ(playEverything(plugin.host), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileParameter,
                         ::testing::Combine(::testing::Range(0,
                                                             static_cast<int>(kSlotParameterCount)),
                                            ::testing::ValuesIn(kHostileValues)),
                         [](const auto& info) {
                           return std::string(kParameterTable[std::get<0>(info.param)].shortName) +
                                  "_" + std::get<1>(info.param).label;
                         });

TEST(HostileOutput, ValuesBeyondTheLastPairStayInsideTheEightOutputs) {
  ProgramLibrary library;
  HostedPlugin plugin;
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  ProgramData p = playableRecord(plugin);
  const float outputs[] = {3.0f, 3.5f, 3.99f, 4.0f, 100.0f, -0.6f, -1.0f, -100.0f, kNaN, kInf};
  for (float output : outputs) {
    for (int pad = 0; pad < kPadCount; ++pad) p.parameters[parameterIndex(pad, Output)] = output;
    plugin.setChunk(&p, sizeof(p));
    EXPECT_EQ(playEverything(plugin.host, 4), 0) << output;
  }
}

struct SourceCase {
  const char* label;
  PadSource source;
};

PadSource withField(PadSource s, void (*change)(PadSource&)) {
  change(s);
  return s;
}

TEST(HostilePadSource, SampleReferencesAndPreparationsFromOutsideAreSafe) {
  ProgramLibrary library;
  HostedPlugin plugin;
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  const PadSource base = sourceOf(1, 0, 0, 120.0f);
  const SourceCase cases[] = {
      {"CategoryBeyondTheLibrary", sourceOf(2, 0, 0, 120.0f)},
      {"CategoryBeyondTheTables", sourceOf(200, 0, 0, 120.0f)},
      {"SecondContentFile", sourceOf(30, 0, 0, 120.0f)},
      {"SubcategoryBeyond", sourceOf(1, 63, 0, 120.0f)},
      {"SubcategoryBeyondTheTables", sourceOf(1, 254, 0, 120.0f)},
      {"SampleBeyond", sourceOf(1, 0, 23, 120.0f)},
      {"SampleBeyondTheTables", sourceOf(1, 0, 254, 120.0f)},
      {"OnlySampleByteNone", sourceOf(1, 0, 255, 120.0f)},
      {"OnlyCategoryByteNone", sourceOf(255, 0, 0, 120.0f)},
      {"TempoZero", withField(base, [](PadSource& s) { s.tempo = 0.0f; })},
      {"TempoNegative", withField(base, [](PadSource& s) { s.tempo = -120.0f; })},
      {"TempoNaN", withField(base, [](PadSource& s) { s.tempo = kNaN; })},
      {"TempoInf", withField(base, [](PadSource& s) { s.tempo = kInf; })},
      {"TempoTiny", withField(base, [](PadSource& s) { s.tempo = 1e-30f; })},
      {"TempoHuge", withField(base, [](PadSource& s) { s.tempo = 1e30f; })},
      {"SemitonesHuge", withField(base, [](PadSource& s) { s.semitones = 2147483647; })},
      {"SemitonesMin", withField(base, [](PadSource& s) { s.semitones = -2147483647 - 1; })},
      {"FineHuge", withField(base, [](PadSource& s) { s.fine = -2147483647; })},
      {"StretchModeForeign", withField(base,
                                       [](PadSource& s) {
                                         s.stretchMode = -7;
                                         s.semitones = 3;
                                       })},
      {"FormantsOdd", withField(base,
                                [](PadSource& s) {
                                  s.formants = 200;
                                  s.semitones = -5;
                                })},
  };
  for (const SourceCase& c : cases) {
    ProgramData p = plugin.chunk();
    for (int pad = 0; pad < kPadCount; ++pad) p.pads[pad] = c.source;
    p.pads[24] = base;  // one pad that really sounds, beside the hostile ones
    plugin.setChunk(&p, sizeof(p));
    EXPECT_EQ(playEverything(plugin.host, 4), 0) << c.label;
  }
}

// Random and mutated records, loaded as chunks and as program files, each
// followed by playing every pad.
class Fuzz : public ::testing::Test {
 protected:
  std::mt19937 random{20240611u};

  std::uint32_t below(std::uint32_t n) { return random() % n; }

  float hostileFloat() {
    const float values[] = {kNaN,  kInf, -kInf, 1e30f, -1e30f, 1e-40f,
                            -0.0f, 0.5f, 1.0f,  3.0f,  4.0f,   255.0f};
    return values[below(sizeof(values) / sizeof(values[0]))];
  }

  // A valid record with some fields made hostile, or a random one; pads
  // mostly name the few fixture samples at their own tempo, so that the
  // loop exercises the players rather than hundreds of preparations.
  std::vector<std::uint8_t> record(const ProgramData& valid) {
    std::vector<std::uint8_t> bytes(sizeof(ProgramData));
    const std::uint32_t kind = below(4);
    if (kind == 0) {
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      // Random pads would each be a preparation; keep most of them clear.
      auto* p = reinterpret_cast<ProgramData*>(bytes.data());
      for (int pad = 0; pad < kPadCount; ++pad)
        if (below(8) != 0) p->pads[pad].sampleRef.category = kNoSample;
      return bytes;
    }
    ProgramData p = valid;
    const int mutations = 1 + static_cast<int>(below(40));
    for (int m = 0; m < mutations; ++m) {
      switch (below(5)) {
        case 0:
          p.parameters[below(kParameterCount)] = hostileFloat();
          break;
        case 1: {
          PadSource& s = p.pads[below(kPadCount)];
          s.sampleRef.category = static_cast<std::uint8_t>(below(4) == 0 ? random() : below(3));
          s.sampleRef.subcategory = static_cast<std::uint8_t>(below(4) == 0 ? random() : below(2));
          s.sampleRef.sample = static_cast<std::uint8_t>(below(4) == 0 ? random() : below(3));
          break;
        }
        case 2:
          p.parameters[parameterIndex(static_cast<int>(below(kPadCount)), Output)] =
              static_cast<float>(static_cast<int>(below(2000)) - 1000) * 0.37f;
          break;
        case 3:
          p.name[below(32)] = static_cast<char>(random());
          break;
        default:
          reinterpret_cast<std::uint8_t*>(&p)[below(sizeof(p))] =
              static_cast<std::uint8_t>(random());
          break;
      }
    }
    std::memcpy(bytes.data(), &p, sizeof(p));
    return bytes;
  }
};

TEST_F(Fuzz, RandomAndMutatedChunksThenProcess) {
  ProgramLibrary library;
  HostedPlugin plugin(48000.0f);
  ASSERT_TRUE(plugin.loaded) << plugin.host.error();
  const ProgramData valid = playableRecord(plugin);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::uint8_t> bytes = record(valid);
    // Sizes from a few bytes to beyond the record, with room behind it.
    const std::size_t size = below(4) == 0 ? below(5000) : bytes.size();
    bytes.resize(std::max<std::size_t>(size, 1), 0xA5);
    plugin.setChunk(bytes.data(), static_cast<vst2::intptr>(size));
    ASSERT_EQ(playEverything(plugin.host, 3), 0) << "round " << round;
  }
}

TEST_F(Fuzz, RandomAndMutatedProgramFilesThenProcess) {
  ProgramLibrary library;
  auto engine = std::make_unique<PlayerEngine>(&testHostCallback);
  engine->resume();
  HostedPlugin reference;
  ASSERT_TRUE(reference.loaded);
  const ProgramData valid = playableRecord(reference);
  const std::string path = library.folder / "fuzz.fxp";
  std::vector<float> buffers(8 * 512);
  float* outputs[8];
  for (int c = 0; c < 8; ++c) outputs[c] = &buffers[static_cast<std::size_t>(c) * 512];
  for (int round = 0; round < 120; ++round) {
    std::uint8_t header[program_file::kHeaderSize];
    const std::uint32_t claims[] = {4064, 0, 32, 0xFFFFFFFFu, 0x7FFFFFFFu, 5000, below(4100)};
    program_file::buildHeader(header, "fuzz", static_cast<std::int32_t>(claims[below(7)]));
    std::vector<std::uint8_t> file(header, header + sizeof(header));
    const std::vector<std::uint8_t> body = record(valid);
    file.insert(file.end(), body.begin(), body.end());
    if (below(3) == 0) file.resize(below(static_cast<std::uint32_t>(file.size())));  // cut anywhere
    if (!file.empty() && below(3) == 0) {
      const auto span = static_cast<std::uint32_t>(std::min<std::size_t>(file.size(), 60));
      for (int k = 0; k < 4; ++k) file[below(span)] ^= static_cast<std::uint8_t>(random() | 1);
    }
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()),
                static_cast<std::streamsize>(file.size()));
    }
    engine->instrument().loadProgramFile(path.c_str());
    for (int block = 0; block < 3; ++block) {
      for (int note = 36; note <= 83; ++note)
        engine->instrument().queueNote(note, block == 2 ? 0.0f : 0.8f);
      engine->processReplacing(nullptr, outputs, 512);
      for (float v : buffers) ASSERT_TRUE(std::isfinite(v)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace korval::test
