// korval pack and korval info, run as the user runs them, and the demo
// library opened by the built plug-in through its entry point.
#include "tools/pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/library.h"
#include "content/zsn_format.h"
#include "instrument/instrument.h"
#include "tests/support/built_plugin.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tool_run.h"
#include "tools/host_loader.h"

namespace korval::test {
namespace {

namespace fs = std::filesystem;

using TempFolder = ScratchFolder;

// A WAV (or FLAC, by extension) of frames per channel, channel c frame i
// being (c + 1) * 1000 + i as 16-bit values.
void writeAudio(const std::string& path, int channels, int frames, int rate = 44100) {
  // libsndfile creates the file but not its folders, so the parents are made first. The category
  // and subcategory in the path therefore come into being with the first sample written to them.
  fs::create_directories(fs::path(path).parent_path());
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  // Any extension but .flac gives a WAV. Both hold 16-bit integers and are lossless, so a test can
  // compare the packed samples with the written ones for equality.
  info.format = (path.ends_with(".flac") ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> data(static_cast<std::size_t>(channels) * frames);
  // The cast wraps once a value passes 32767: on channel 0, frame 31767 is 32767 and frame 31768
  // comes out as -32768. Long files are thus a sawtooth, and a test that checks a late frame has
  // to apply the same cast.
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      data[static_cast<std::size_t>(i) * channels + c] = static_cast<short>((c + 1) * 1000 + i);
  // The count is in frames, not single values. The file must be closed before the tool reads it,
  // because closing writes out what is still buffered and completes the header.
  sf_writef_short(f, data.data(), frames);
  sf_close(f);
}

// An instrument opened on the content file in folder.
std::unique_ptr<Instrument> openEngine(const std::string& folder) {
  // The content folder is passed with a trailing slash, which ScratchFolder paths lack. A refused
  // folder comes back as null, so callers assert on the result before using it.
  auto engine = std::make_unique<Instrument>();
  if (!engine->useContentFolder((std::string(folder) + "/").c_str())) return nullptr;
  return engine;
}

// Input and output have separate folders, so a packed file never turns up in the tree being
// packed, and a test can check that the output folder stayed empty. googletest builds a new
// fixture for each test, so no test sees another's files.
class PackTest : public ::testing::Test {
 protected:
  // Processes started from here inherit the variable, and an Instrument created in this process
  // sees it too. It therefore has to be set before either exists, and it keeps the settings of the
  // person running the tests out of reach.
  void SetUp() override { ::setenv("KORVAL_SETTINGS_DIR", settings.path().c_str(), 1); }
  TempFolder settings;
  TempFolder tree;
  TempFolder out;
};

// Packs the same tree plain and then masked, and reads each result in two ways: ContentLibrary for
// the records (names, order, tempo, flags) and Instrument for the audio. Both runs write the same
// file name, so the second also shows that an existing library is replaced.
TEST_F(PackTest, FolderTreeBecomesAContentFile) {
  // 176400 frames are 4 s at 44100 Hz. At 120 BPM a beat takes 0.5 s, so this is eight beats, or
  // two bars of 4/4.
  const int twoBarsAt120 = 44100 * 4;
  writeAudio(tree / "drums/Kick Loops/b_loop 92bpm.wav", 1, 500);
  writeAudio(tree / "drums/Kick Loops/A loop.wav", 2, twoBarsAt120);
  writeAudio(tree / "Bass/a subcategory name longer than 23/x.flac", 1, 300);
  std::ofstream(tree / "drums/Kick Loops/README.txt") << "not audio";

  for (bool mask : {false, true}) {
    const std::string file = out / "KORVAL-DEMO.zsn";
    std::vector<std::string> args{"pack"};
    if (mask) args.push_back("--mask");
    // Options come first, then the file to write, then the folder to read.
    args.insert(args.end(), {file, tree.path()});
    const RunResult r = runTool(args);
    ASSERT_EQ(r.status, 0) << r.output;

    auto engine = openEngine(out.path());
    ASSERT_NE(engine, nullptr);
    ContentLibrary lib;
    lib.setFolder((out.path() + "/").c_str());
    ASSERT_TRUE(lib.open(0));
    ASSERT_EQ(lib.categoryCount(), 2);
    EXPECT_STREQ(lib.category(0)->name, "Bass");  // case-insensitive order
    EXPECT_STREQ(lib.category(1)->name, "drums");
    // The folder's name is longer than the record can hold and is cut after 23 bytes, in the
    // middle of "longer".
    EXPECT_STREQ(lib.subcategory(0, 0)->name, "a subcategory name long");
    ASSERT_EQ(lib.subcategory(1, 0)->sampleCount, 2);  // README skipped
    const SampleRecord* a = lib.sample(1, 0, 0);
    const SampleRecord* b = lib.sample(1, 0, 1);
    EXPECT_STREQ(a->name, "A loop");
    EXPECT_STREQ(b->name, "b_loop 92bpm");
    EXPECT_FLOAT_EQ(a->tempo, 120.0f);  // estimated from two whole bars
    EXPECT_FLOAT_EQ(b->tempo, 92.0f);   // from the name
    EXPECT_EQ(a->flags & kSampleStereo, static_cast<std::uint32_t>(kSampleStereo));
    EXPECT_EQ((a->flags & kSampleMasked) != 0, mask);
    EXPECT_EQ(a->length, twoBarsAt120);
    EXPECT_EQ(a->sampleRate, 44100);

    // The frames come back exactly, masked or not.
    engine->loadSubcategory(1, 0);
    // Loading a subcategory puts its samples on the pads in record order, so pad 0 holds "A loop",
    // the stereo file.
    const SampleEntry* e = engine->padEntry(0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->data, nullptr);
    for (int c = 0; c < 2; ++c) {
      // Channels are stored one after the other, not interleaved. The second starts
      // channelStride() values after the first; length would be the wrong step, since there are
      // extra samples around each channel's own.
      const std::int16_t* ch = e->data + c * e->channelStride();
      EXPECT_EQ(ch[0], (c + 1) * 1000);
      EXPECT_EQ(ch[77], static_cast<std::int16_t>((c + 1) * 1000 + 77));
      // The sample before a channel's first frame is a copy of its last one, so index -1 is
      // readable and the loop joins up there. Code that changes the layout has to keep this for
      // both channels.
      EXPECT_EQ(ch[-1], ch[e->length - 1]);
    }
  }
}

// Each case builds a tree that cannot be packed and expects status 1, an error that names the
// offending folder or file, and an output folder with nothing in it.
TEST_F(PackTest, LimitsAreClearErrorsAndLeaveNoFile) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything. The folder to fill
    // is passed in instead.
    void (*make)(const TempFolder& tree);
    const char* mentions;
  };
  const Case cases[] = {
      {"25 samples",
       [](const TempFolder& t) {
         for (int i = 0; i < 25; ++i)
           writeAudio(t / ("Cat/Full/s" + std::to_string(i) + ".wav"), 1, 10);
       },
       "Cat/Full"},
      {"three channels", [](const TempFolder& t) { writeAudio(t / "Cat/Sub/wide.wav", 3, 10); },
       "wide.wav"},
      {"not audio",
       [](const TempFolder& t) {
         // The .wav extension makes this file a candidate, so unreadable audio is an error. A file
         // with another extension, like README.txt in the test above, is merely skipped.
         fs::create_directories(t / "Cat/Sub");
         std::ofstream(t / "Cat/Sub/broken.wav") << "RIFF nonsense";
       },
       "broken.wav"},
      {"no category folders", [](const TempFolder& t) { writeAudio(t / "loose.wav", 1, 10); },
       "holds no category folders"},
  };
  for (const Case& c : cases) {
    // Each case gets its own input folder, so one bad tree cannot cause the next case's error. The
    // output folder is shared, and a leftover from one case would also fail the cases after it.
    TempFolder folder;
    c.make(folder);
    const std::string file = out / "out.zsn";
    const RunResult r = runTool({"pack", file, folder.path()});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.name << ": " << r.output;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    // The whole folder is checked, not just the requested name, so a temporary file under another
    // name is caught as well.
    EXPECT_TRUE(fs::is_empty(out.path())) << c.name << ": a partial file was left behind";
  }
  // Status 2 is for a command line that is wrong in itself, status 1 for content that was refused.
  EXPECT_EQ(runTool({"pack", out / "x.zsn"}).status, 2);  // folder missing
}

// Names are cut to the format's 23 bytes at a character boundary, and two
// that agree in those bytes stay apart.
TEST_F(PackTest, NamesAreCutWholeAndKeptApart) {
  const std::string twentyThree = "A long sample name, tak";  // 23 bytes
  // The lengths 50, 60, 70 and 80 identify the files after packing, when their names may have
  // changed. The first two names differ only after byte 23, and the third is exactly the 23 bytes
  // they share, so all three would collide if simply cut.
  writeAudio(tree / ("Cat/Sub/" + twentyThree + "e 1.wav"), 1, 50);
  writeAudio(tree / ("Cat/Sub/" + twentyThree + "e 2.wav"), 1, 60);
  writeAudio(tree / ("Cat/Sub/" + twentyThree + ".wav"), 1, 70);
  // Byte 23 falls inside the two-byte "é".
  writeAudio(tree / "Cat/Sub/Twenty-two bytes, thené and more.wav", 1, 80);
  const RunResult r = runTool({"pack", out / "KORVAL-DEMO.zsn", tree.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  auto engine = openEngine(out.path());
  ASSERT_NE(engine, nullptr);
  const SubcategoryRecord* sub = engine->subcategory(0, 0);
  ASSERT_EQ(sub->sampleCount, 4);
  std::set<std::string> names;
  std::map<std::int32_t, std::string> byLength;
  for (int i = 0; i < sub->sampleCount; ++i) {
    const SampleRecord* sample = engine->sample(0, 0, i);
    // strnlen stops at the end of the field, so a name that filled it without a terminating zero
    // would not be read past.
    const std::string name(sample->name, strnlen(sample->name, sizeof(sample->name)));
    EXPECT_LE(name.size(), 23u) << name;
    names.insert(name);
    byLength[sample->length] = name;
  }
  EXPECT_EQ(names.size(), 4u) << "names that agree in 23 bytes were merged";
  // The file whose name already fits keeps it unchanged; the two longer ones have to give way.
  EXPECT_EQ(byLength[70], twentyThree);
  // The first 22 bytes are plain ASCII and the "é" would take bytes 23 and 24. Only half of it
  // fits, so it is dropped whole and the name ends at 22 bytes.
  EXPECT_EQ(byLength[80], "Twenty-two bytes, then");
  // Only the first 20 bytes are compared, which leaves the last three of the 23 free for whatever
  // tells the two names apart.
  EXPECT_EQ(byLength[50].substr(0, 20), twentyThree.substr(0, 20));
  EXPECT_NE(byLength[50], byLength[60]);
}

// Float files may hold NaN; it is stored as silence (and infinities at the
// rails), with no undefined conversion on the way.
TEST_F(PackTest, NotANumberIsStoredAsSilence) {
  const std::string path = tree / "Cat/Sub/float.wav";
  fs::create_directories(fs::path(path).parent_path());
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  const float values[] = {0.5f, NAN, -0.25f, INFINITY, -INFINITY, -NAN, 0.125f};
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_writef_float(f, values, std::size(values));
  sf_close(f);
  const RunResult r = runTool({"pack", out / "KORVAL-DEMO.zsn", tree.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  auto engine = openEngine(out.path());
  ASSERT_NE(engine, nullptr);
  engine->loadSubcategory(0, 0);
  const SampleEntry* e = engine->padEntry(0);
  ASSERT_TRUE(e && e->data);
  // Full scale is 32768, so 0.5 becomes 16384, -0.25 becomes -8192 and 0.125 becomes 4096. The
  // infinities stop at the ends of the 16-bit range, and NaN of either sign gives 0.
  const std::int16_t expected[] = {16384, 0, -8192, 32767, -32768, 0, 4096};
  ASSERT_EQ(e->length, static_cast<std::int32_t>(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(e->data[i], expected[i]) << i;
}

// A file cut short (a copy that did not finish) is packed with the frames
// it holds, and the user is told.
TEST_F(PackTest, TruncatedFilesAreWarnedAboutAndPackedAsFarAsTheyGo) {
  for (const char* name : {"cut.wav", "cut.flac"}) {
    TempFolder folder;
    const std::string path = folder / (std::string("Cat/Sub/") + name);
    writeAudio(path, 2, 20000);
    // The header at the start survives and still promises 20000 frames, which is how the tool can
    // tell that the file is short.
    fs::resize_file(path, fs::file_size(path) / 2);
    const RunResult r = runTool({"pack", out / "KORVAL-DEMO.zsn", folder.path()});
    ASSERT_EQ(r.status, 0) << name << ": " << r.output;
    EXPECT_NE(r.output.find("warning: '" + path + "' is truncated"), std::string::npos)
        << name << ": " << r.output;
    auto engine = openEngine(out.path());
    ASSERT_NE(engine, nullptr);
    const SampleRecord* sample = engine->sample(0, 0, 0);
    // The bounds are loose because half the bytes are not half the frames in a compressed file.
    // The WAV keeps about 10000 frames; how many the FLAC keeps depends on its compression.
    EXPECT_GT(sample->length, 1000) << name;
    EXPECT_LT(sample->length, 20000) << name;
  }
}

// A recording is passed through, never held whole: the memory the pack
// takes does not grow with a file's length (a five-minute stereo file is
// 53 MB, and 106 MB more as doubles).
TEST_F(PackTest, MemoryDoesNotGrowWithTheRecordingsLength) {
  // Writes a stereo file of the given length, packs it in a child process and returns the child's
  // peak resident memory, which Linux reports in kilobytes.
  auto peakKilobytes = [&](int seconds) {
    TempFolder folder;
    // Written a second at a time: the tool's peak is counted from the
    // fork, so this process must not grow with the file either.
    const std::string path = folder / "Cat/Sub/long.wav";
    fs::create_directories(fs::path(path).parent_path());
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> second(2 * 44100);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<short>(i * 13);
    for (int s = 0; s < seconds; ++s) sf_writef_short(f, second.data(), 44100);
    sf_close(f);
    // The child is forked here rather than through runTool because wait4 reports the resource
    // usage of exactly this process.
    const pid_t child = ::fork();
    if (child == 0) {
      // The tool's output is discarded, so there is no pipe that the parent would have to drain
      // while it waits. Status 127 after a failed exec makes the exit check below fail.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string file = out / "long.zsn";
      ::execl(KORVAL_TOOL_PATH, KORVAL_TOOL_PATH, "pack", file.c_str(), folder.path().c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss;
  };
  const long shortPeak = peakKilobytes(10);
  const long longPeak = peakKilobytes(300);
  // The long recording is about 51 MB larger than the short one. A tool that read files whole
  // would exceed the 32 MB allowed here, while ordinary variation between two runs stays well
  // below it.
  EXPECT_LT(longPeak - shortPeak, 32 * 1024)
      << "peak " << shortPeak << " kB for 10 s, " << longPeak << " kB for 300 s";
}

// Each file's tempo is printed with where it came from, and what is not
// packed is listed with the reason, the tempo stored being the one printed.
TEST_F(PackTest, SaysEachTempoItsSourceAndWhatItSkipped) {
  // 21168000 / 140 is exactly 151200 frames, so the length fits 140 BPM without rounding.
  const int twoBarsAt140 = 44100 * 60 * 4 * 2 / 140;  // a guess would say 140
  struct Case {
    const char* file;
    int frames, rate;
    float tempo;
    const char* printed;
  };
  // The rows show the order of precedence: --tempo beats the number in the name ("Pad 100" is
  // stored at 95), the name beats the length ("Snare 70" would be guessed at 140), and the length
  // is used only when the name gives nothing.
  const Case cases[] = {
      {"Loop 120bpm.wav", 1000, 44100, 120.0f, "120.00 BPM, from the name"},
      {"Snare 70.wav", twoBarsAt140, 44100, 70.0f, "70.00 BPM, from the name"},
      {"Kick.wav", 44100 * 4, 44100, 120.0f, "120.00 BPM, a guess: 2 bars of 4/4 in 4.00 s"},
      {"Pad 100.wav", 1000, 48000, 95.0f, "95.00 BPM, from --tempo"},
  };
  for (const Case& c : cases)
    writeAudio(tree / (std::string("Drums/Loops/") + c.file), 1, c.frames, c.rate);
  writeAudio(tree / "Drums/Loops/Deeper/too deep.wav", 1, 1000);
  writeAudio(tree / "Drums/too shallow.wav", 1, 1000);
  std::ofstream(tree / "Drums/Loops/notes.txt") << "not audio";

  // The file in --tempo is named by its path below the packed folder, with its extension, followed
  // by an equals sign and the tempo.
  const RunResult r = runTool(
      {"pack", "--tempo", "Drums/Loops/Pad 100.wav=95", out / "KORVAL-DEMO.zsn", tree.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  auto engine = openEngine(out.path());
  ASSERT_NE(engine, nullptr);
  const SubcategoryRecord* sub = engine->subcategory(0, 0);
  ASSERT_EQ(sub->sampleCount, 4) << r.output;
  for (const Case& c : cases) {
    const std::string line = std::string("Drums/Loops/") + c.file + ": " + c.printed;
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    const std::string stem = fs::path(c.file).stem().string();
    for (int i = 0; i < sub->sampleCount; ++i) {
      // Records are sorted by name, not in the order of the cases, so each one is found by its
      // stem, which is the file name without its extension.
      if (stem != engine->sample(0, 0, i)->name) continue;
      EXPECT_FLOAT_EQ(engine->sample(0, 0, i)->tempo, c.tempo) << c.file;
    }
  }
  for (const char* line : {"skipped Drums/Loops/Deeper/: a folder inside a subcategory",
                           "skipped Drums/too shallow.wav: in a category folder",
                           "skipped Drums/Loops/notes.txt: not a WAV"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  // The content plays at its own rate, so a 48 kHz file earns no warning.
  EXPECT_EQ(r.output.find("44100"), std::string::npos) << r.output;

  // A tempo for a file that is not there is refused, not dropped.
  const RunResult wrong =
      runTool({"pack", "--tempo", "Nothing.wav=95", out / "other.zsn", tree.path()});
  // Status 1, not 2: the option is well formed, and only a look at the tree shows that nothing
  // matches it.
  EXPECT_EQ(wrong.status, 1) << wrong.output;
  EXPECT_NE(wrong.output.find("Nothing.wav"), std::string::npos) << wrong.output;
  EXPECT_FALSE(fs::exists(out / "other.zsn"));
}

TEST(PackTempo, FromNameOrWholeBars) {
  struct Case {
    const char* name;
    float expected;
  };
  // A result of 0 means that the name holds no usable tempo. Numbers that cannot be one are passed
  // over and the search goes on: 5 gives way to 100, and 3 to 95.5. Of two usable numbers the
  // first wins, as with 70 before "v2", and 300 is still accepted.
  for (const Case& c : {Case{"loop_92bpm", 92.0f}, Case{"Groove 128 BPM take 2", 128.0f},
                        Case{"pad 87.5bpm", 87.5f}, Case{"bpm first", 0.0f}, Case{"no tempo", 0.0f},
                        Case{"x_5bpm_100bpm", 100.0f}, Case{"Snare 70", 70.0f},
                        Case{"Snare 70 v2", 70.0f}, Case{"Kick 808", 0.0f},
                        Case{"Take 3 95.5", 95.5f}, Case{"Hat 300 301", 300.0f}, Case{"v39", 0.0f}})
    EXPECT_FLOAT_EQ(tools::tempoFromName(c.name), c.expected) << c.name;
  // 4 s: 2 bars at 120 (or 1 at 60, 3 at 180); the nearest to 120 wins.
  EXPECT_FLOAT_EQ(tools::estimateTempo(44100 * 4, 44100), 120.0f);
  // The length is 117600 frames, about 2.67 s: one bar at 90 or two at 180. 90 is nearer to 120,
  // so one bar is chosen.
  EXPECT_NEAR(tools::estimateTempo(static_cast<std::int64_t>(44100 * 60.0 / 90 * 4), 44100), 90.0,
              0.01);
  EXPECT_FLOAT_EQ(tools::estimateTempo(100, 44100), 0.0f);  // too short for any bar count
}

// ---- the demo library ----

class DemoLibrary : public ::testing::Test {
 protected:
  // Packing the demo is done once for the whole suite, and the tests only read the result. No
  // fixture object exists yet at this point, so the folder has to be a static pointer.
  static void SetUpTestSuite() {
    folder = new TempFolder;
    const RunResult r = runTool({"pack", "--demo", *folder / "KORVAL-DEMO.zsn"});
    ASSERT_EQ(r.status, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static inline TempFolder* folder = nullptr;
};

TEST_F(DemoLibrary, HasTheRangeANewUserNeeds) {
  ASSERT_LT(fs::file_size(*folder / "KORVAL-DEMO.zsn"), 40u * 1024 * 1024);
  ::setenv("KORVAL_SETTINGS_DIR", folder->path().c_str(), 1);
  auto engine = openEngine(folder->path());
  ASSERT_NE(engine, nullptr);
  ContentLibrary lib;
  lib.setFolder((folder->path() + "/").c_str());
  ASSERT_TRUE(lib.open(0));
  ASSERT_GE(lib.categoryCount(), 4);
  std::string names;
  bool mono = false, stereo = false, masked = false;
  std::set<int> bars;
  for (int c = 0; c < lib.categoryCount(); ++c) {
    names += std::string(lib.category(c)->name) + ",";
    EXPECT_GE(lib.category(c)->subcategoryCount, 2) << lib.category(c)->name;
    for (int s = 0; s < lib.category(c)->subcategoryCount; ++s) {
      EXPECT_GE(lib.subcategory(c, s)->sampleCount, 2);
      for (int i = 0; i < lib.subcategory(c, s)->sampleCount; ++i) {
        const SampleRecord* r = lib.sample(c, s, i);
        EXPECT_GE(r->tempo, 85.0f) << r->name;
        EXPECT_LE(r->tempo, 140.0f) << r->name;
        EXPECT_EQ(r->sampleRate, 44100);
        // Frames in one 4/4 bar: at 120 BPM, 4 * 60 / 120 * 44100 = 88200. A loop's length must be
        // a whole number of these, and the tolerance of 0.001 bar leaves room for rounding to
        // whole frames.
        const double barFrames = 4 * 60.0 / r->tempo * 44100;
        const double count = r->length / barFrames;
        EXPECT_NEAR(count, std::round(count), 0.001) << r->name;
        bars.insert(static_cast<int>(std::round(count)));
        (r->flags & kSampleStereo ? stereo : mono) = true;
        masked = masked || (r->flags & kSampleMasked);
      }
    }
  }
  for (const char* wanted : {"Drums", "Bass", "Keys", "Pads", "FX"})
    EXPECT_NE(names.find(wanted), std::string::npos) << wanted << " in " << names;
  EXPECT_TRUE(mono && stereo && masked);
  EXPECT_EQ(bars, (std::set<int>{1, 2, 4}));

  // Loops are music, not silence: every one has a real level and uses
  // most of the 16-bit range without clipping flat.
  for (int c = 0; c < lib.categoryCount(); ++c) {
    // Measures the first subcategory of each category, one at a time, since loading the next
    // replaces what is on the pads. Only e->length values from e->data are read, which is the
    // first channel.
    engine->loadSubcategory(c, 0);
    for (int p = 0; p < lib.subcategory(c, 0)->sampleCount; ++p) {
      const SampleEntry* e = engine->padEntry(p);
      ASSERT_TRUE(e && e->data);
      double sum = 0;
      int peak = 0;
      for (int i = 0; i < e->length; ++i) {
        // Squared as double: the sum over a loop would overflow an int after a few loud samples.
        sum += static_cast<double>(e->data[i]) * e->data[i];
        peak = std::max(peak, std::abs(static_cast<int>(e->data[i])));
      }
      const double rms = std::sqrt(sum / e->length) / 32768.0;
      EXPECT_GT(rms, 0.02) << e->name;
      EXPECT_GT(peak, 16000) << e->name;
      EXPECT_LT(peak, 32767) << e->name;
    }
  }
}

TEST_F(DemoLibrary, InfoShowsTheTree) {
  const RunResult r = runTool({"info", *folder / "KORVAL-DEMO.zsn"});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line :
       {"Drums (3 subcategories)", "  Boom Bap (4 samples)", "BPM  44100 Hz", "stereo masked"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  // A folder where a file is expected has to fail too.
  const RunResult bad = runTool({"info", folder->path()});
  EXPECT_NE(bad.status, 0);
}

// The first resume of the built plug-in, its setting pointing at the demo.
TEST_F(DemoLibrary, PluginOpensItAtFirstResumeWithoutAsking) {
  TempFolder settings;
  ::setenv("KORVAL_SETTINGS_DIR", settings.path().c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  fs::create_directories(settings / "Moravelting/KORVAL Demo");
  std::ofstream(settings / "Moravelting/KORVAL Demo/settings.conf")
      << "ContentPath=" << folder->path() << "/\n";

  tools::PluginHost host;
  int selectorCalls = 0;
  // The host says that it can show a file selector, so the plug-in would be free to ask. Without
  // this answer, a count of zero selector calls would prove nothing.
  host.canDoAnswer = [](const char* text) { return std::strcmp(text, "openFileSelector") == 0; };
  host.fileSelector = [&](vst2::VstFileSelect*) {
    ++selectorCalls;
    return false;
  };
  ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
  host.open();
  host.setSampleRate(44100.0f);
  host.setBlockSize(512);

  // Any message would go to stderr: catch it around the resume.
  std::fflush(stderr);
  // The plug-in runs in this process, so its messages are caught by swapping descriptor 2 itself.
  // The flush before sends earlier text to the real stderr, and the one after resume has to come
  // before the swap back, or buffered messages would miss the file.
  const int savedStderr = ::dup(2);
  const std::string errors = settings / "stderr.txt";
  const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(errorFile, 2);
  host.resume();
  std::fflush(stderr);
  ::dup2(savedStderr, 2);
  ::close(savedStderr);
  ::close(errorFile);
  std::ifstream errorText(errors);
  std::stringstream shown;
  shown << errorText.rdbuf();
  EXPECT_EQ(shown.str().find("KORVAL critical error"), std::string::npos) << shown.str();
  EXPECT_EQ(selectorCalls, 0);

  void* chunk = nullptr;
  // The call returns the size and points chunk at memory that the plug-in owns. The size is
  // checked first, then the bytes are copied into a ProgramData that stays valid after the plug-in
  // is unloaded.
  const auto size = host.dispatch(vst2::effGetChunk, 0, 0, &chunk);
  ASSERT_EQ(size, static_cast<vst2::intptr>(sizeof(ProgramData)));
  ProgramData program;
  std::memcpy(&program, chunk, sizeof(program));

  // "Drums" sorts first; its first subcategory, "Boom Bap", holds four loops.
  auto engine = openEngine(folder->path());
  ASSERT_NE(engine, nullptr);
  const SubcategoryRecord* boomBap = engine->subcategory(0, 0);
  EXPECT_STREQ(engine->category(0)->name, "Drums");
  for (int p = 0; p < kPreviewPadCount; ++p) {
    const PadSource& pad = program.pads[p];
    // The preview pads take the first subcategory's samples in order, each at the sample's own
    // tempo. Pads beyond its sample count hold kNoSample, as do all the kit pads.
    if (p < boomBap->sampleCount) {
      EXPECT_EQ(pad.sampleRef.category, 0) << p;
      EXPECT_EQ(pad.sampleRef.subcategory, 0) << p;
      EXPECT_EQ(pad.sampleRef.sample, p) << p;
      EXPECT_FLOAT_EQ(pad.tempo, engine->sample(0, 0, p)->tempo) << p;
      EXPECT_EQ(pad.stretchMode, 1);
    } else {
      EXPECT_EQ(pad.sampleRef.category, kNoSample) << p;
    }
  }
  for (int p = kFirstKitPad; p < kPadCount; ++p)
    EXPECT_EQ(program.pads[p].sampleRef.category, kNoSample) << p;

  // Closing writes the folder back, as it was.
  host.unload();
  // Read only after unload, because closing the plug-in is what writes the settings.
  std::ifstream stored(settings / "Moravelting/KORVAL Demo/settings.conf");
  std::string line;
  std::getline(stored, line);
  EXPECT_EQ(line, "ContentPath=" + folder->path() + "/");
}

}  // namespace
}  // namespace korval::test
