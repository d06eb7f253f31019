// The command-line host: the MIDI reader, `korval program`, `korval render`
// (determinism and note timing across block sizes) and the README's main
// command, each run as the user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "instrument/program_files.h"
#include "tests/support/program_fixture.h"
#include "tools/midi_file.h"
#include "tools/wav_out.h"

namespace korval::test {
namespace {

using tools::MidiSong;
using tools::MidiWriteTrack;

// A file that cannot be opened gives an empty vector rather than an error. Tests that compare two
// files therefore first check that at least one of them has content.
std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The exit status and everything printed. A status of -1 means that the command could not be
// started or did not exit normally, so it matches none of the statuses the tests expect.
struct Outcome {
  int status;
  std::string output;
};

// Runs a shell command line, stderr joined to stdout.
Outcome run(const std::string& command) {
  Outcome r{-1, {}};
  // popen hands the text to a shell, so paths need quoting. The appended redirection binds to the
  // last command of the line only; a pipeline has to be put in parentheses for its whole stderr to
  // be caught.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  // pclose waits for the command and returns a wait status, which has to be unpacked. A command
  // killed by a signal has no exit status and is reported as -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Quotes inside the text are not escaped, so it must not contain a single quote.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }
const std::string kTool = KORVAL_TOOL_PATH;

// A sound file read whole into memory. Without channels it stands for a file that could not be
// opened, and count() then returns 0 instead of dividing by zero. at() checks no bounds, so
// callers stay below count() and channels.
struct Wav {
  int channels = 0, rate = 0, format = 0;
  std::vector<float> frames;  // interleaved
  std::int64_t count() const {
    return channels ? static_cast<std::int64_t>(frames.size()) / channels : 0;
  }
  float at(std::int64_t frame, int channel) const {
    return frames[static_cast<std::size_t>(frame * channels + channel)];
  }
};

Wav readWav(const std::string& path) {
  Wav w;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return w;
  w.channels = info.channels;
  w.rate = info.samplerate;
  w.format = info.format;
  // Resized before reading, because libsndfile writes straight into the buffer. Integer formats
  // are scaled to -1..1 on the way, so a 24-bit file can be compared with a float one.
  w.frames.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, w.frames.data(), info.frames);
  sf_close(f);
  return w;
}

// ---- the MIDI reader ----

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> list) {
  // Takes ints so that characters and hex values can stand in one list without narrowing errors.
  // Each is cut to its low byte.
  std::vector<std::uint8_t> b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

// Assembles a MIDI file byte by byte, without any checks. That is the point of having it beside
// tools::buildMidi: the damaged files below need headers and tracks that break the rules.
std::vector<std::uint8_t> smf(int format, int division,
                              const std::vector<std::vector<std::uint8_t>>& tracks) {
  // The fourteen header bytes, with numbers in big-endian order: the length 6, then format, track
  // count and division in two bytes each. Only the low byte of format and track count is filled,
  // so both must stay below 256.
  std::vector<std::uint8_t> out =
      bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, 0, static_cast<int>(tracks.size()),
               division >> 8, division & 0xFF});
  for (const auto& t : tracks) {
    // The length is taken from the bytes given, so it always matches. A track that lies about its
    // length has to be written out by hand, as TrackPastFile does.
    const auto n = static_cast<std::uint32_t>(t.size());
    out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24),
                           static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n)});
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

TEST(MidiReader, FormatZeroWithRunningStatusMetaAndSysexOnEveryChannel) {
  const auto file = smf(
      0, 96,
      {bytesOf(
          {0x00, 0xFF, 0x03, 0x02, 'h',  'i',   // track name, skipped
           0x00, 0x95, 60,   100,               // note on, channel 6
           0x60, 61,   90,                      // running status: another note on, 96 ticks later
           0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,  // system exclusive, skipped; cancels running status
           0x30, 0x8F, 60,   0,                 // note off, channel 16
           0x00, 0xCF, 0x05,                    // program change: one data byte
           0x10, 0xE2, 0x00, 0x40,              // pitch bend, channel 3
           0x00, 0xFF, 0x2F, 0x00})});          // end of track
  MidiSong song;
  std::string error;
  ASSERT_TRUE(tools::parseMidi(file.data(), file.size(), song, error)) << error;
  // Two note-ons, a note-off, a program change and a pitch bend. The track name, the system
  // exclusive message and the end of track yield no events, though their delta times still count.
  ASSERT_EQ(song.events.size(), 5u);
  EXPECT_EQ(song.events[0].bytes[0], 0x95);
  EXPECT_EQ(song.events[1].bytes[0], 0x95);
  EXPECT_EQ(song.events[1].bytes[1], 61);
  // 0x60 is 96 ticks, one quarter note at this division, hence the 0.5 s at the default tempo.
  EXPECT_EQ(song.events[1].tick, 96u);
  EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);  // 120 BPM until told otherwise
  EXPECT_EQ(song.events[2].bytes[0], 0x8F);
  // A program change has two bytes in all. Reading a third would swallow the next delta time and
  // put the rest of the track out of step.
  EXPECT_EQ(song.events[3].size, 2);
  EXPECT_EQ(song.events[4].bytes[0], 0xE2);
  // Deltas add up across events and skipped messages alike: 0x60 + 0x30 + 0x10 is 96 + 48 + 16 =
  // 160 ticks.
  EXPECT_EQ(song.events[4].tick, 96u + 48u + 16u);
}

TEST(MidiReader, FormatOneMergesTracksThroughOneTempoMap) {
  // The tempo halves at tick 480, one quarter in. The change sits in its own track but has to
  // apply to the notes of the other two.
  MidiWriteTrack tempo{{0, tools::tempoEvent(120.0)}, {480, tools::tempoEvent(60.0)}};
  MidiWriteTrack a{{0, {0x90, 60, 100}}, {960, {0x80, 60, 0}}};
  MidiWriteTrack b{{480, {0x99, 36, 100}}, {720, {0x99, 38, 100}}};
  const auto file = tools::buildMidi(1, 480, {tempo, a, b});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(tools::parseMidi(file.data(), file.size(), song, error)) << error;
  EXPECT_EQ(song.format, 1);
  EXPECT_EQ(song.trackCount, 3);
  EXPECT_EQ(song.tempoChanges, 2);
  ASSERT_EQ(song.events.size(), 4u);
  // One beat at 120 BPM (0.5 s), then beats of one second.
  EXPECT_DOUBLE_EQ(song.events[0].seconds, 0.0);
  EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);
  EXPECT_EQ(song.events[1].bytes[0], 0x99);
  // Tick 720 is 240 ticks past the change, half a beat at 60 BPM: 0.5 + 0.5 = 1.0 s. Tick 960 is a
  // whole beat past it, so 1.5 s.
  EXPECT_DOUBLE_EQ(song.events[2].seconds, 1.0);
  EXPECT_DOUBLE_EQ(song.events[3].seconds, 1.5);
  // The note-off from the second track comes last, after both notes of the third, so events are
  // ordered by time and not by track.
  EXPECT_EQ(song.events[3].bytes[0], 0x80);
  EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.5);
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores,
// and no two cases may share one.
struct DamagedCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
};

class DamagedMidi : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedMidi, IsRefusedWithAReason) {
  MidiSong song;
  std::string error;
  EXPECT_FALSE(tools::parseMidi(GetParam().bytes.data(), GetParam().bytes.size(), song, error));
  EXPECT_FALSE(error.empty());
}

// Each case breaks one rule. DataWithoutStatus starts with a data byte when no running status
// exists yet. DeltaTooLong spends five bytes on a delta, where the format allows four.
// MetaPastTrack announces 64 bytes and has one. NoteCutShort lacks the velocity. TrackPastFile
// claims a track of 256 bytes with a single byte behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMidi,
    ::testing::Values(
        DamagedCase{"Empty", {}},
        DamagedCase{"NotMidi", bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96})},
        DamagedCase{"FormatTwo", smf(2, 96, {bytesOf({0x00, 0xFF, 0x2F, 0x00})})},
        DamagedCase{"DivisionZero", smf(0, 0, {bytesOf({0x00, 0xFF, 0x2F, 0x00})})},
        DamagedCase{"NoTrack", smf(0, 96, {})},
        DamagedCase{"DataWithoutStatus", smf(0, 96, {bytesOf({0x00, 60, 100})})},
        DamagedCase{"DeltaTooLong",
                    smf(0, 96, {bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1})})},
        DamagedCase{"MetaPastTrack", smf(0, 96, {bytesOf({0x00, 0xFF, 0x01, 0x40, 'a'})})},
        DamagedCase{"NoteCutShort", smf(0, 96, {bytesOf({0x00, 0x90, 60})})},
        DamagedCase{"TrackPastFile", bytesOf({'M', 'T', 'h', 'd', 0,   0,   0, 6, 0, 0, 0, 1,
                                              0,   96,  'M', 'T', 'r', 'k', 0, 0, 1, 0, 0})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MidiReader, ATempoOfZeroIsWarnedAboutAndTheTempoBeforeItStays) {
  // The tempo event gives the microseconds per quarter note, so 0 would put every later event at
  // the same moment. The reader warns and keeps the tempo it had, here the default 120 BPM, which
  // puts the note-off at 0.5 s.
  const auto file = smf(0, 96,
                        {bytesOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00,  // tempo 0
                                  0x00, 0x90, 60, 100,                       // note on
                                  0x60, 0x80, 60, 0,                         // one beat later
                                  0x00, 0xFF, 0x2F, 0x00})});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(tools::parseMidi(file.data(), file.size(), song, error)) << error;
  ASSERT_EQ(song.warnings.size(), 1u);
  EXPECT_NE(song.warnings[0].find("a tempo of 0 in track 0, tick 0"), std::string::npos)
      << song.warnings[0];
  ASSERT_EQ(song.events.size(), 2u);
  EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);
}

// Damages a valid file in 3000 ways and feeds each to the reader. Either answer is acceptable;
// what counts is that no byte outside the buffer is read and that an accepted song has its events
// in time order.
TEST(MidiReader, MutatedFilesNeverReadPastTheirBytes) {
  MidiWriteTrack tempo{{0, tools::tempoEvent(100.0)}};
  MidiWriteTrack notes;
  // 64 notes spread over all sixteen channels, with pitches from 36 to 83, so that damage can hit
  // many different status and data bytes.
  for (std::uint32_t i = 0; i < 64; ++i) {
    notes.push_back({i * 120,
                     {static_cast<std::uint8_t>(0x90 | (i % 16)),
                      static_cast<std::uint8_t>(36 + i % 48), 100}});
    notes.push_back(
        {i * 120 + 60,
         {static_cast<std::uint8_t>(0x80 | (i % 16)), static_cast<std::uint8_t>(36 + i % 48), 0}});
  }
  const auto valid = tools::buildMidi(1, 480, {tempo, notes});
  // The fixed seed makes every run produce the same files, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes = valid;
    const int mutations = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < mutations; ++m)
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    // About one file in four is also cut at a random place, possibly down to nothing.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    // An exact-size copy, so that the sanitizer sees any read past the end.
    std::vector<std::uint8_t> exact(bytes);
    MidiSong song;
    std::string error;
    if (tools::parseMidi(exact.data(), exact.size(), song, error)) {
      for (std::size_t i = 1; i < song.events.size(); ++i)
        ASSERT_LE(song.events[i - 1].seconds, song.events[i].seconds);
    }
  }
}

// ---- korval program ----

class ToolTest : public ::testing::Test {
 protected:
  ProgramLibrary library;
  // Already quoted for the shell, so it is put into a command line as it is.
  std::string content() const { return shellQuoted(library.contentFolder()); }
};

TEST_F(ToolTest, ProgramNewAssignsByNameSetsAndShows) {
  // Given without an extension; the tool adds .fxp, and the test then reads the file under that
  // name.
  const std::string out = library.folder / "kit";
  // The arguments use the loose spellings the tool accepts: "bass/sub/1" differs from the library
  // in case and picks the sample by number, and "Outpu" is a shortened Output.
  const Outcome made =
      run(kTool + " program new " + shellQuoted(out) + " --content " + content() +
          " --name 'Kit: one' --pad '60=Drums/Kit/Loop 2' --pad '61=bass/sub/1'"
          " --set 60:Volume=0.7 --set 61:Outpu=3 --tempo 61=125 --semitones 61=-2 --fine 61=15");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::vector<std::uint8_t> file = readAll(out + ".fxp");
  // A 60-byte header followed by the 4064 bytes of the program itself, which is why the body is
  // copied from offset 60.
  ASSERT_EQ(file.size(), 4124u);
  ProgramData p;
  std::memcpy(&p, file.data() + 60, sizeof(p));
  EXPECT_STREQ(p.name, "Kit: one");
  // The header carries its own copy of the name, starting at byte 28, with the colon replaced by a
  // hyphen. The body keeps the name as typed.
  EXPECT_EQ(std::string(file.begin() + 28, file.begin() + 36), "Kit- one");
  // Note 60 is pad 24: pads count up from note 36.
  EXPECT_EQ(p.pads[24].sampleRef.category, 0);
  EXPECT_EQ(p.pads[24].sampleRef.sample, 1);
  EXPECT_EQ(p.pads[24].tempo, 120.0f) << "the sample's own tempo";
  EXPECT_EQ(p.parameters[parameterIndex(24, Volume)], 0.7f);
  EXPECT_EQ(p.pads[25].sampleRef.category, 1);
  // --tempo overrides the sample's own tempo for this pad only; pad 24 above keeps the 120 of its
  // sample.
  EXPECT_EQ(p.pads[25].tempo, 125.0f);
  EXPECT_EQ(p.pads[25].semitones, -2);
  EXPECT_EQ(p.pads[25].fine, 15);
  EXPECT_EQ(p.parameters[parameterIndex(25, Output)], 3.0f);
  // A parameter that no option mentioned holds its default, not zero.
  EXPECT_EQ(p.parameters[parameterIndex(25, Quantize)], kDefaultQuantize);
  for (int pad = 26; pad < kPadCount; ++pad) EXPECT_EQ(p.pads[pad].sampleRef.category, kNoSample);

  const Outcome shown =
      run(kTool + " program show " + shellQuoted(out + ".fxp") + " --content " + content());
  ASSERT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("note 60 (kit pad 24): Drums/Kit/Loop 2"), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("note 61 (kit pad 25): Bass/Sub/Low"), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("125 BPM, -2 semitones, 15 cents"), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("Volume=0.7"), std::string::npos) << shown.output;
  // Note 62 is the first pad left untouched, so nothing about it may be printed.
  EXPECT_EQ(shown.output.find("note 62"), std::string::npos) << "cleared pads are not shown";
}

// Outputs are named by their pair as the editor shows them, given either
// way; a program without a name or without samples says so.
TEST_F(ToolTest, ProgramShowNamesOutputPairsAndSaysWhatIsMissing) {
  struct Case {
    const char* edits;
    std::vector<const char*> shows;
  };
  // A plain number counts the pairs from 0, so 3 is the fourth pair and shows as 7+8, while 3+4
  // names the second pair directly. The last case changes a pad that has no sample: the setting is
  // shown, and so is the remark that no sample is assigned.
  const Case cases[] = {
      {" --name Pairs --pad '60=Drums/Kit/Loop 1' --set 60:Output=3+4 --set 61:Output=3",
       {"program \"Pairs\"", "Output=3+4\n", "Output=7+8\n"}},
      {"", {"program without a name", "the program is empty"}},
      {" --set 62:Output=5+6", {"program without a name", "Output=5+6", "no pad has a sample"}},
  };
  for (const Case& c : cases) {
    const std::string out = library.folder / "pairs";
    const Outcome made =
        run(kTool + " program new " + shellQuoted(out) + " --content " + content() + c.edits);
    ASSERT_EQ(made.status, 0) << c.edits << "\n" << made.output;
    const Outcome shown =
        run(kTool + " program show " + shellQuoted(out + ".fxp") + " --content " + content());
    ASSERT_EQ(shown.status, 0) << shown.output;
    for (const char* text : c.shows)
      EXPECT_NE(shown.output.find(text), std::string::npos) << c.edits << ": " << text << "\n"
                                                            << shown.output;
  }
  // Every case wrote to the same name, so this file is the last case's program. Its --set was for
  // note 62, which is pad 26.
  const std::vector<std::uint8_t> file = readAll(library.folder / "pairs.fxp");
  ProgramData p;
  std::memcpy(&p, file.data() + 60, sizeof(p));
  EXPECT_EQ(p.parameters[parameterIndex(26, Output)], 2.0f) << "5+6 is the third pair";
}

struct RefusalCase {
  const char* label;
  const char* arguments;
  const char* says;
};

// Takes the library and the command helpers from ToolTest and the case from googletest's parameter
// interface. ToolTest is already a test fixture, so TestWithParam cannot be used as a second base.
class ProgramRefusal : public ToolTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ProgramRefusal, NamesTheProblemAndWritesNothing) {
  const std::string out = library.folder / "refused.fxp";
  const Outcome r = run(kTool + " program new " + shellQuoted(out) + " --content " + content() +
                        " " + GetParam().arguments);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Values sit just past the limits where there is one. Note 35 is one below the first pad. Output
// counts from 0, so 4 would be a fifth pair. 1201 / 120 is just over ten. Semitones and cents are
// added before the check, so 24 semitones are allowed but not with one more cent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefusal,
    ::testing::Values(
        RefusalCase{"UnknownCategory", "--pad '60=Keys/Kit/Loop 1'", "there are: Drums, Bass"},
        RefusalCase{"UnknownSample", "--pad '60=Drums/Kit/Loop 9'", "there are: Loop 1, Loop 2"},
        RefusalCase{"NotAPad", "--set 35:Volume=1", "not a pad's note"},
        RefusalCase{"UnknownParameter", "--set 60:Loudness=1", "no parameter 'Loudness'"},
        RefusalCase{"NotANumber", "--set 60:Volume=loud", "needs a number"},
        RefusalCase{"TempoZero", "--tempo 60=0", "needs a tempo above 0"},
        RefusalCase{"VolumeAboveOne", "--set 60:Volume=1.5", "Volume takes 0..1"},
        RefusalCase{"NegativeCutoff", "--set 60:Cutoff=-0.1", "Cutoff takes 0..1"},
        RefusalCase{"OutputPairFive", "--set 60:Output=4", "Output takes 0..3"},
        RefusalCase{"OutputPairNineTen", "--set 60:Output=9+10", "needs a number"},
        RefusalCase{"FilterTypeFive", "--set 60:FilterType=5", "FilterType takes 0..3"},
        // Loop 1 is at 120 BPM: the stretcher shortens it at most tenfold.
        RefusalCase{"TempoTenfoldFaster", "--pad '60=Drums/Kit/Loop 1' --tempo 60=1201",
                    "outside the stretcher's range for Loop 1 (recorded at 120 BPM)"},
        RefusalCase{"TempoSlowerThanAPreparedSampleHolds",
                    "--pad '60=Drums/Kit/Loop 1' --tempo 60=0.01", "outside the stretcher's range"},
        RefusalCase{"SemitonesBeyondTwoOctaves", "--semitones 60=25", "-24..24 semitones"},
        RefusalCase{"FineBeyondTwoOctaves", "--semitones 60=24 --fine 60=1", "-24..24 semitones"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- korval render ----

// Pad 60 plays a constant level on pair 1 and pad 61 on pair 2; a note's
// start is the first non-zero frame after silence. Ticks of 1/44100 s
// (120 BPM, 22050 per quarter), so every note lands on the frame asked for.
class RenderTest : public ToolTest {
 protected:
  // Every render test uses this program. Output=1 is the second pair, counted from 0, so pad 61 is
  // heard on channels 2 and 3 while pad 60 stays on 0 and 1.
  void SetUp() override {
    program = library.folder / "fixed.fxp";
    const Outcome made =
        run(kTool + " program new " + shellQuoted(program) + " --content " + content() +
            " --pad '60=Drums/Kit/Loop 1' --pad '61=Drums/Kit/Loop 2' --set 61:Output=1");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // Writes a song with a note at each given frame, each 2000 frames (about 45 ms) long. At 120 BPM
  // a quarter lasts 0.5 s, or 22050 frames, so with 22050 ticks to the quarter a tick is a frame.
  std::string song(const std::vector<std::uint32_t>& starts) {
    MidiWriteTrack tempo{{0, tools::tempoEvent(120.0)}};
    MidiWriteTrack notes;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // Notes alternate between pads 60 and 61, so neighbours sound on different output pairs and
      // can be told apart even when they lie close together.
      const auto note = static_cast<std::uint8_t>(60 + i % 2);
      notes.push_back({starts[i], {0x90, note, 100}});
      notes.push_back({starts[i] + 2000, {0x80, note, 0}});
    }
    const std::string path = library.folder / "song.mid";
    EXPECT_TRUE(tools::writeMidiFile(path, tools::buildMidi(1, 22050, {tempo, notes})));
    return path;
  }

  Wav render(const std::string& midi, int block, const std::string& name,
             const std::string& extra = "") {
    const std::string out = library.folder / name;
    const Outcome r =
        run(kTool + " render --quiet --program " + shellQuoted(program) + " --midi " +
            shellQuoted(midi) + " --out " + shellQuoted(out) + " --block " + std::to_string(block) +
            " --tail 0.2 --content " + content() + " " + extra);
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void. Callers that need a usable result check it themselves.
    EXPECT_EQ(r.status, 0) << r.output;
    lastOutput = r.output;
    return readWav(out);
  }

  // First frame of every sounding stretch on a channel.
  static std::vector<std::int64_t> starts(const Wav& w, int channel) {
    // A stretch ends only after 64 zero frames in a row, so a single zero inside a note does not
    // count as a new start. For example, sound up to frame 50, zeros up to 100 and sound again
    // from 101 is one stretch; with zeros up to 120 it is two. The search begins as silent, so
    // sound on the very first frame counts.
    std::vector<std::int64_t> found;
    bool silent = true;
    std::int64_t quiet = 0;
    for (std::int64_t f = 0; f < w.count(); ++f) {
      const bool sounding = w.at(f, channel) != 0.0f;
      if (sounding && silent) found.push_back(f);
      quiet = sounding ? 0 : quiet + 1;
      silent = quiet >= 64 || (silent && !sounding);
      if (sounding) silent = false;
    }
    return found;
  }

  std::string program;
  // What the last render() printed, kept because render() itself returns the audio.
  std::string lastOutput;
};

TEST_F(RenderTest, TheSameProgramAndSongGiveTheSameBytesEveryRun) {
  const std::string midi = song({0, 5000, 9000, 20000, 33333});
  render(midi, 512, "first.wav");
  render(midi, 512, "second.wav");
  const auto a = readAll(library.folder / "first.wav");
  const auto b = readAll(library.folder / "second.wav");
  // Two missing files would both read as empty and compare equal; the minimum size rules that out.
  ASSERT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
}

// Standard output through a pipe takes the very file a render writes to a
// file, with nothing after it (the report goes to standard error).
TEST_F(RenderTest, StandardOutputThroughAPipeGetsTheWholeFileAlone) {
  const std::string midi = song({0, 4000});
  render(midi, 512, "file.wav");
  const std::string piped = library.folder / "piped.wav";
  // The parentheses make the redirection added by run() cover the whole pipeline, so the report on
  // stderr reaches r.output while the audio goes to cat. The shell returns the status of cat, so
  // it is the comparison of the bytes that shows the render was complete.
  const Outcome r =
      run("(" + kTool + " render --quiet --program " + shellQuoted(program) + " --midi " +
          shellQuoted(midi) + " --out /dev/stdout --tail 0.2 --content " + content() + " | cat > " +
          shellQuoted(piped) + ")");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("outputs 1+2 (KORVAL-1/KORVAL-2): peak"), std::string::npos) << r.output;
  const std::vector<std::uint8_t> expected = readAll(library.folder / "file.wav");
  ASSERT_FALSE(expected.empty());
  // Compared with == inside EXPECT_TRUE, so that a difference does not print two whole sound
  // files.
  EXPECT_TRUE(readAll(piped) == expected);
}

TEST_F(RenderTest, WritesEightOutputsOrAStereoMixAsFloatOr24Bit) {
  // One note on each of the first two pairs. Pair 5+6 has nothing to play, which is why its peak
  // is expected to be exactly zero.
  const std::string midi = song({0, 4000});
  const Wav eight = render(midi, 512, "eight.wav");
  EXPECT_EQ(eight.channels, 8);
  EXPECT_EQ(eight.rate, 44100);
  EXPECT_EQ(eight.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  EXPECT_NE(lastOutput.find("outputs 1+2 (KORVAL-1/KORVAL-2): peak"), std::string::npos)
      << lastOutput;
  EXPECT_NE(lastOutput.find("outputs 5+6 (KORVAL-5/KORVAL-6): peak 0.0000"), std::string::npos)
      << lastOutput;
  EXPECT_NE(lastOutput.find("voices: 2 notes"), std::string::npos) << lastOutput;

  const Wav mix = render(midi, 512, "mix.wav", "--outputs mix --format 24");
  EXPECT_EQ(mix.channels, 2);
  EXPECT_EQ(mix.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
  // Has to be fatal: the loop below reads both files up to the same frame.
  ASSERT_EQ(mix.count(), eight.count());
  for (std::int64_t f = 0; f < mix.count(); f += 97) {
    // Even channels are the left sides of the four pairs, and the mix is their plain sum without
    // scaling. The tolerance covers the rounding to 24 bits, where one step is about 1.2e-7.
    // Checking every 97th frame is enough to catch a wrong gain or an offset.
    const float left = eight.at(f, 0) + eight.at(f, 2) + eight.at(f, 4) + eight.at(f, 6);
    EXPECT_NEAR(mix.at(f, 0), left, 1e-6f) << f;
  }
}

TEST_F(RenderTest, RefusesWhatItCannotPlay) {
  const std::string foreign = library.folder / "foreign.fxp";
  auto bytes = readAll(program);
  // Byte 16 begins the identifier of the plug-in that an fxp file belongs to. The rest stays
  // valid, so the program is refused only for being another plug-in's.
  bytes[16] = 'Z';
  std::ofstream(foreign, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string midi = song({0});
  const std::string base = kTool + " render --quiet --midi " + shellQuoted(midi) + " --out " +
                           shellQuoted(library.folder / "x.wav");
  const Outcome r1 = run(base + " --program " + shellQuoted(foreign) + " --content " + content());
  EXPECT_EQ(r1.status, 1);
  EXPECT_NE(r1.output.find("not a KORVAL program"), std::string::npos) << r1.output;
  const Outcome r2 = run(base + " --content " + shellQuoted(library.folder / "settings"));
  EXPECT_EQ(r2.status, 1);
  EXPECT_NE(r2.output.find("no content library"), std::string::npos) << r2.output;
  // A block of no frames is a usage mistake, hence 2 where the refused files above give 1.
  const Outcome r3 = run(base + " --block 0");
  EXPECT_EQ(r3.status, 2);
}

// Every numeric option takes a plain decimal number, the whole text, in its
// range; anything else is refused with the text it was given, and nothing
// is written. A number written so is taken.
TEST_F(RenderTest, NumericOptionsTakePlainDecimalNumbersOnly) {
  namespace fs = std::filesystem;
  const std::string out = library.folder / "out";
  const std::string midi = shellQuoted(song({0}));
  const std::string demo = kTool + " midi demo " + shellQuoted(out) + " ";
  const std::string render = kTool + " render --quiet --midi " + midi + " --out " +
                             shellQuoted(out) + " --content " + content() + " ";
  // Shadows the fixture's member: in this test the name stands for a command line, not for the
  // program file.
  const std::string program = kTool + " program new " + shellQuoted(out) + " --content " +
                              content() + " --pad '60=Drums/Kit/Loop 1' ";
  struct Case {
    std::string command;
    const char* given;  // what the refusal quotes; null: the command runs
  };
  // The refused spellings are mostly ones that C's own number functions would take: exponents,
  // hex, leading blanks, inf and nan. Others have text left over or a fraction where a whole
  // number is needed. 1001 is written correctly but lies out of range. The three rows without a
  // quoted text show that ordinary numbers still pass.
  const Case cases[] = {
      {demo + "--bars 1e9", "1e9"},
      {demo + "--bars 0x10", "0x10"},
      {demo + "--bars ' 16'", " 16"},
      {demo + "--bars 16bars", "16bars"},
      {demo + "--bars 16.0", "16.0"},
      {demo + "--bars 1001", "1001"},
      {demo + "--tempo 1.2e2", "1.2e2"},
      {demo + "--tempo inf", "inf"},
      {demo + "--tempo 120.", "120."},
      {render + "--rate 0x1F400", "0x1F400"},
      {render + "--rate 4.41e4", "4.41e4"},
      {render + "--block 512.0", "512.0"},
      {render + "--tail 0x1", "0x1"},
      {render + "--tail nan", "nan"},
      {render + "--max-length 1e3", "1e3"},
      {program + "--set 60:Volume=0x1p-1", "0x1p-1"},
      {program + "--set '60:Volume= 0.5'", " 0.5"},
      {program + "--tempo 60=1.2e2", "1.2e2"},
      {program + "--semitones 60=+0x2", "+0x2"},
      {program + "--set 6e1:Volume=0.5", "6e1"},
      {demo + "--bars 8 --tempo 120.5", nullptr},
      {render + "--rate 48000 --block 100 --tail 0.25 --max-length 60", nullptr},
      {program + "--set 60:Volume=0.25 --tempo 60=119.5 --semitones 60=-3", nullptr},
  };
  for (const Case& c : cases) {
    // Both names are cleared before each command, since program new adds .fxp and the others do
    // not. A file found afterwards can then only come from the command just run.
    fs::remove(out);
    fs::remove(out + ".fxp");
    const Outcome r = run(c.command);
    if (!c.given) {
      EXPECT_EQ(r.status, 0) << c.command << ": " << r.output;
      continue;
    }
    EXPECT_NE(r.status, 0) << c.command << ": " << r.output;
    EXPECT_NE(r.output.find(std::string(c.given)), std::string::npos)
        << c.command << ": " << r.output;
    EXPECT_FALSE(fs::exists(out) || fs::exists(out + ".fxp")) << c.command;
  }
}

// Inputs that are no regular files (a pipe that nobody writes into, a
// folder) are refused at once with the reason, and a content file that is
// no library (a file of zeros) is refused as a missing one is: the command
// fails instead of waiting for good or playing silence.
TEST_F(RenderTest, InputsThatAreNoFilesOrNoLibraryAreRefusedAtOnce) {
  namespace fs = std::filesystem;
  const std::string pipe = library.folder / "pipe";
  // Opening a pipe for reading blocks until someone opens it for writing, and here nobody does.
  // The tool has to look at the kind of file before it opens it, or this test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = library.folder / "a folder.fxp";
  // The name ends in .fxp so that the extension gives no reason for a refusal; only the fact that
  // it is a folder does.
  fs::create_directories(folder);
  const std::string zeros = library.folder / "zeros";
  fs::create_directories(zeros);
  // One megabyte of zeros under the library's own name: the file exists, is regular and is not
  // empty, so only its content can give it away.
  std::ofstream(zeros + "/KORVAL-DEMO.zsn", std::ios::binary) << std::string(1 << 20, '\0');
  const std::string piped = library.folder / "piped";
  fs::create_directories(piped);
  ASSERT_EQ(::mkfifo((piped + "/KORVAL-DEMO.zsn").c_str(), 0600), 0);

  struct Case {
    const char* label;
    std::string command;
    const char* says;
  };
  const std::string out = library.folder / "refused.wav";
  const std::string render = kTool + " render --quiet --out " + shellQuoted(out) + " --midi ";
  const std::string midi = shellQuoted(song({0}));
  // The same pipes and zeros are handed to each command that reads such a file. Where a library is
  // opened for playing, the message is that none was found; info and settings, which look at the
  // file itself, say what is wrong with it.
  const Case cases[] = {
      {"song from a pipe", render + shellQuoted(pipe) + " --content " + content(),
       "it is not a regular file"},
      {"program from a pipe",
       render + midi + " --program " + shellQuoted(pipe) + " --content " + content(),
       "it is not a regular file"},
      {"library that is a pipe", render + midi + " --content " + shellQuoted(piped),
       "no content library at"},
      {"library of zeros", render + midi + " --content " + shellQuoted(zeros),
       "no content library at"},
      {"midi show of a pipe", kTool + " midi show " + shellQuoted(pipe),
       "it is not a regular file"},
      {"program show of a pipe", kTool + " program show " + shellQuoted(pipe),
       "it is not a regular file"},
      {"program edit of a folder", kTool + " program edit " + shellQuoted(folder),
       "it is a folder"},
      {"info of a pipe", kTool + " info " + shellQuoted(pipe), "it is not a regular file"},
      {"info of zeros", kTool + " info " + shellQuoted(zeros + "/KORVAL-DEMO.zsn"),
       "holds no category"},
      {"settings pointed at zeros", kTool + " settings --content " + shellQuoted(zeros),
       "holds no usable KORVAL-DEMO.zsn"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.command);
    EXPECT_EQ(r.status, 1) << c.label << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.label << ": " << r.output;
    EXPECT_FALSE(fs::exists(out)) << c.label;
  }
  // The refused edit must not have replaced the folder with a file.
  EXPECT_TRUE(fs::is_directory(folder));
}

// Refusals that come before anything is written: the output file never
// appears.
TEST_F(RenderTest, RefusesEndlessSongsCutProgramsAndUnusableFoldersBeforeWriting) {
  // 44 bytes: one delta of 2^28 - 1 ticks at the slowest tempo the format
  // holds, a song of about 4.5e9 s.
  const std::string endless = library.folder / "endless.mid";
  // The tempo FF FF FF is 16777215 microseconds per quarter, and with one tick per quarter a tick
  // lasts about 16.8 s. The four delta bytes FF FF FF 7F hold 268435455 ticks, which gives the
  // 4.5e9 s.
  const auto bytes =
      smf(0, 1, {bytesOf({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                          0x90, 60,   100,  0x00, 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00})});
  ASSERT_EQ(bytes.size(), 44u);
  std::ofstream(endless, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string cut = library.folder / "cut.fxp";
  const auto whole = readAll(program);
  // The header is whole and only the body is short, 2048 of 4064 bytes, so the tool has to compare
  // sizes to notice.
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), 60 + 2048);
  // No single folder name is too long for the file system; only the whole path is. It reaches at
  // least 250 characters, and "/KORVAL-DEMO.zsn" adds 16, which takes it past the 259 named in the
  // message.
  std::string deep = library.folder.path();
  while (deep.size() < 250) deep += "/a-folder-name-of-forty-characters-or-so";
  std::filesystem::create_directories(deep);

  struct Case {
    const char* label;
    std::string arguments;
    const char* says;
  };
  const std::string midi = song({0});
  const Case cases[] = {
      {"endless song", "--midi " + shellQuoted(endless) + " --content " + content(),
       "longer than --max-length 10800 s; nothing was written"},
      {"song over a lowered bound",
       "--midi " + shellQuoted(midi) + " --max-length 0.5 --content " + content(),
       "longer than --max-length 0.5 s"},
      {"cut program",
       "--midi " + shellQuoted(midi) + " --program " + shellQuoted(cut) + " --content " + content(),
       "cut.fxp holds a program body of 2048 bytes, not 4064"},
      {"folder too deep for the plug-in",
       "--midi " + shellQuoted(midi) + " --content " + shellQuoted(deep),
       "the plug-in opens paths of at most 259"},
  };
  const std::string out = library.folder / "refused.wav";
  for (const Case& c : cases) {
    const Outcome r = run(kTool + " render --quiet --out " + shellQuoted(out) + " " + c.arguments);
    EXPECT_EQ(r.status, 1) << c.label << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.label << ": " << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.label;
  }
  // Showing a cut program is allowed, with a warning, because it changes nothing. Editing it would
  // have to write back a body that was never complete, so that is refused.
  const Outcome shown = run(kTool + " program show " + shellQuoted(cut));
  EXPECT_NE(shown.output.find("warning: " + cut + " holds a program body of 2048 bytes"),
            std::string::npos)
      << shown.output;
  const Outcome edited = run(kTool + " program edit " + shellQuoted(cut) + " --set 60:Volume=0.5");
  EXPECT_EQ(edited.status, 1) << edited.output;
  EXPECT_EQ(readAll(cut).size(), 60u + 2048u) << "a refused edit leaves the file alone";
}

// The container follows the data's size: WAV up to its 32-bit sizes, RF64
// past them. A lowered limit gives a short RF64 file, read back whole.
TEST(WavOutput, RF64PastTheWavLimitReadsBackAtFullLength) {
  using tools::WavContainer;
  using tools::WavSampleFormat;
  // Kept in 64 bits, since the sizes computed from it pass what an int can hold.
  const std::int64_t minute = 60 * 44100;
  // Eight float channels take 32 bytes a frame. 50 minutes are 4233600000 bytes, just under the
  // 4294967296 that 32 bits can count, and 51 minutes are 4318272000, just over. The same 51
  // minutes at 24 bits take 24 bytes a frame and fit again.
  EXPECT_EQ(tools::containerFor(50 * minute, 8, WavSampleFormat::kFloat32), WavContainer::kWav);
  EXPECT_EQ(tools::containerFor(51 * minute, 8, WavSampleFormat::kFloat32), WavContainer::kRf64);
  EXPECT_EQ(tools::containerFor(51 * minute, 8, WavSampleFormat::kPcm24), WavContainer::kWav);
  EXPECT_EQ(tools::containerFor(3 * 60 * minute, 2, WavSampleFormat::kFloat32), WavContainer::kWav);

  const std::int64_t frames = 3000;
  // 3000 frames of 32 bytes are 96000, more than the lowered limit of 65536.
  ASSERT_EQ(tools::containerFor(frames, 8, WavSampleFormat::kFloat32, 64 * 1024),
            WavContainer::kRf64);
  ScratchFolder folder;
  const std::string path = folder / "long.wav";
  std::vector<float> data(static_cast<std::size_t>(frames) * 8);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 1000) / 1000.0f;
  {
    // The writer is closed and gone before the file is read, because the sizes in the header are
    // final only then.
    tools::WavWriter wav;
    ASSERT_TRUE(wav.open(path, 8, 44100, WavSampleFormat::kFloat32, WavContainer::kRf64))
        << wav.error();
    ASSERT_TRUE(wav.write(data.data(), frames));
    ASSERT_TRUE(wav.close()) << wav.error();
  }
  const Wav w = readWav(path);
  EXPECT_EQ(w.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(w.channels, 8);
  ASSERT_EQ(w.count(), frames);
  // Compared exactly: the samples are stored as the same floats that were written, so no tolerance
  // is needed.
  EXPECT_EQ(w.frames, data);
}

// Points the settings at a folder that does not exist and renders with --content. The folder must
// not appear, and the settings file from the fixture must keep its bytes.
TEST_F(RenderTest, ContentForOneRunLeavesTheSettingsAlone) {
  const std::string settings = library.settingsFolder() + "/Moravelting/KORVAL Demo/settings.conf";
  const auto before = readAll(settings);
  ::setenv("KORVAL_SETTINGS_DIR", (library.folder / "elsewhere").c_str(), 1);
  render(song({0}), 512, "once.wav");
  EXPECT_FALSE(std::filesystem::exists(library.folder / "elsewhere"))
      << "the user's settings were touched";
  EXPECT_EQ(readAll(settings), before);
}

// Events are applied at control-tick boundaries (one per millisecond, 44.1
// frames at 44.1 kHz, the fraction carried in single precision), each at
// the first boundary at or after its frame, and a voice's first frame is
// silent (its amplitude glides up from zero), so a note is heard from one
// to 45 frames after its own frame. The boundaries run on across blocks,
// so every block size starts every note on the same frame.
TEST_F(RenderTest, BlockSizesDoNotMoveANote) {
  std::vector<std::uint32_t> frames;
  // Multiples of 441 frames, which is exactly 10 ms, so these notes fall on or next to a control
  // tick, and on block edges when the block is 441. That is where rounding could push a note to
  // the neighbouring tick.
  for (std::uint32_t k = 0; k < 30; ++k) frames.push_back(441u * (3 + 23 * k + (k * k) % 17));
  // These notes fall at uneven distances from the ticks, so waits of many different lengths are
  // covered as well.
  for (std::uint32_t k = 0; k < 30; ++k) frames.push_back(2000u + 12347u * k + (k * 997u) % 441u);
  // Sorted because song() alternates the pads in the order given, and because the starts found
  // later are matched to the notes by position.
  std::sort(frames.begin(), frames.end());
  // Far enough apart that each note's stretch is silent before the next.
  for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_GT(frames[i] - frames[i - 1] + 10000u, 0u);
  const std::string midi = song(frames);
  const int blocks[] = {4096, 512, 441, 64};
  std::vector<std::vector<std::int64_t>> found;
  for (int block : blocks) {
    const Wav w = render(midi, block, "timing" + std::to_string(block) + ".wav");
    // Channel 0 carries pad 60 and channel 2 pad 61. The starts from both are merged and sorted
    // again to line up with the list of frames.
    std::vector<std::int64_t> all = starts(w, 0);
    const std::vector<std::int64_t> other = starts(w, 2);
    all.insert(all.end(), other.begin(), other.end());
    std::sort(all.begin(), all.end());
    // Fatal, as the loops below index every list by note; a missing or extra start would shift all
    // later comparisons.
    ASSERT_EQ(all.size(), frames.size()) << "block " << block;
    found.push_back(all);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Ticks are 44.1 frames apart, so the wait for the next one is at most 45 whole frames, and
    // the silent first frame makes it at least one. Only the first block size is held to this
    // range; the others must then match it frame for frame.
    EXPECT_GT(found[0][i], static_cast<std::int64_t>(frames[i])) << frames[i];
    EXPECT_LE(found[0][i], static_cast<std::int64_t>(frames[i]) + 45) << frames[i];
    for (std::size_t b = 1; b < found.size(); ++b)
      EXPECT_EQ(found[b][i], found[0][i])
          << "note at " << frames[i] << ": block " << blocks[b] << " starts it at " << found[b][i]
          << ", block " << blocks[0] << " at " << found[0][i];
  }
}

// ---- the README's main command ----

TEST(MainCommand, RendersAudibleMusicOnAtLeastTwoPairs) {
  ScratchFolder home;
  // The build folder is taken to be the one that holds the tool, so the script uses the binaries
  // under test.
  const std::string build = std::filesystem::path(kTool).parent_path().string();
  // HOME is a scratch folder and the XDG variables are removed, so everything that falls back to a
  // place under HOME lands in the scratch folder. A value left over from the caller's environment
  // would lead the script to real files.
  const std::string command =
      "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u KORVAL_PLUGIN HOME=" + shellQuoted(home.path()) +
      " KORVAL_SETTINGS_DIR=" + shellQuoted(home / "settings") +
      " KORVAL_BUILD_DIR=" + shellQuoted(build) + " KORVAL_DEMO_OUT=" + shellQuoted(home / "out") +
      " bash " + shellQuoted(std::string(KORVAL_SOURCE_DIR) + "/scripts/demo.sh");
  const Outcome r = run(command);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("demo.wav is at"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(home / ".vst/KORVAL.so"));
  const auto settings = readAll(home / "settings/Moravelting/KORVAL Demo/settings.conf");
  EXPECT_NE(std::string(settings.begin(), settings.end())
                .find("ContentPath=" + home.path() + "/.local/share/KORVAL/"),
            std::string::npos);

  const Wav w = readWav(home / "out/demo.wav");
  ASSERT_EQ(w.channels, 8);
  // Twenty seconds are 882000 frames. The check is fatal and also keeps the division by the frame
  // count below away from zero.
  ASSERT_GT(w.count(), 20 * 44100) << "at least twenty seconds of music";
  int audiblePairs = 0;
  for (int pair = 0; pair < 4; ++pair) {
    double squares = 0.0;
    float peak = 0.0f;
    for (std::int64_t f = 0; f < w.count(); ++f)
      for (int c = 2 * pair; c < 2 * pair + 2; ++c) {
        const float v = w.at(f, c);
        // Checked for each sample, because comparisons with NaN are false and a bad value could
        // otherwise pass through the peak unnoticed.
        ASSERT_TRUE(std::isfinite(v));
        squares += static_cast<double>(v) * v;
        peak = std::max(peak, std::fabs(v));
      }
    // The sum runs over both channels of the pair, so the mean divides by twice the number of
    // frames.
    const double rms = std::sqrt(squares / (2.0 * static_cast<double>(w.count())));
    // Audible: above -40 dBFS on average, and never clipping.
    if (rms > 0.01 && peak < 1.0f) ++audiblePairs;
  }
  EXPECT_GE(audiblePairs, 2);
}

}  // namespace
}  // namespace korval::test
