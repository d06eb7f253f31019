// The demo song rendered through KORVAL.dll under Wine, compared with the
// Linux build's render of the same song and programs (made beforehand by
// scripts/windows-fixtures.sh). Pads that play the library's frames as they
// are must give the same samples; prepared pads go through another build of
// Rubber Band (its own FFT and resampler here, the system's on Linux), so
// their level is compared per output pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/platform/settings_store.h"
#include "instrument/instrument.h"
#include "instrument/program_files.h"
#include "tests/support/windows_support.h"
#include "tools/host_loader.h"
#include "tools/midi_file.h"
#include "tools/song_player.h"

namespace korval::test {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr double kTailSeconds = 2.0;  // as `korval render` by default

// Eight channels of frames, channel-major.
using Render = std::vector<std::vector<float>>;

// A 32-bit float WAV file with eight channels, as `korval render` writes it.
bool readFloatWav(const std::string& path, Render& render, std::string& error) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file: " + path;
    return false;
  }
  auto word = [&](std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
    return v;
  };
  int channels = 0, bits = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = word(at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
      channels = static_cast<int>(word(body + 2, 2));
      bits = static_cast<int>(word(body + 14, 2));
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (channels != 8 || bits != 32) {
        error = "expected eight 32-bit channels in " + path;
        return false;
      }
      const std::size_t frames = size / (4 * 8);
      render.assign(8, std::vector<float>(frames));
      for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < 8; ++c)
          std::memcpy(&render[static_cast<std::size_t>(c)][f],
                      bytes.data() + body + (f * 8 + static_cast<std::size_t>(c)) * 4, 4);
      return true;
    }
    at = body + size + (size & 1);
  }
  error = "no data in " + path;
  return false;
}

class RenderComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(fixtureFolder() + "linux-demo.wav"))
      GTEST_SKIP() << "no Linux renders in " << fixtureFolder()
                   << " (configure with KORVAL_LINUX_BUILD)";
    // The plug-in finds the library through its setting, as in a studio.
    ASSERT_TRUE(
        SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, fixtureFolder().c_str()));
  }

  Render renderThroughTheDll(const char* program) {
    tools::MidiSong song;
    std::string error;
    EXPECT_TRUE(tools::readMidiFile(fixtureFolder() + "demo.mid", song, error)) << error;
    program_file::Body body{};
    EXPECT_EQ(program_file::read((fixtureFolder() + program).c_str(), body),
              program_file::ReadStatus::kRead);

    tools::PluginHost host;
    // Nobody answers questions here: the library must be found by the setting.
    host.canDoAnswer = [](const char* what) { return std::strcmp(what, "openFileSelector") == 0; };
    host.fileSelector = [this](vst2::VstFileSelect*) {
      ++questions;
      return false;
    };
    EXPECT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(static_cast<float>(kRate));
    host.setBlockSize(kBlock);
    host.resume();
    host.dispatch(vst2::effSetChunk, 1, body.size, body.bytes);

    const std::int64_t total = tools::songFrames(song, kRate, kTailSeconds);
    Render render(8);
    for (auto& channel : render) channel.reserve(static_cast<std::size_t>(total));
    tools::playSong(host, tools::scheduleSong(song, kRate, total), total, kBlock, [&](int frames) {
      for (int c = 0; c < 8; ++c) {
        const std::vector<float>& out = host.outputs()[static_cast<std::size_t>(c)];
        render[static_cast<std::size_t>(c)].insert(render[static_cast<std::size_t>(c)].end(),
                                                   out.begin(), out.begin() + frames);
      }
      return true;
    });
    host.unload();
    return render;
  }

  Render linuxRender(const char* name) {
    Render render;
    std::string error;
    EXPECT_TRUE(readFloatWav(fixtureFolder() + name, render, error)) << error;
    return render;
  }

  int questions = 0;
};

double rmsOfPair(const Render& render, int pair) {
  double squares = 0.0;
  std::size_t count = 0;
  for (int c = 2 * pair; c < 2 * pair + 2; ++c)
    for (float v : render[static_cast<std::size_t>(c)]) {
      squares += static_cast<double>(v) * v;
      ++count;
    }
  return std::sqrt(squares / static_cast<double>(count ? count : 1));
}

TEST_F(RenderComparison, UnpreparedPadsGiveTheLinuxSamples) {
  const Render linux = linuxRender("linux-unprepared.wav");
  const Render windows = renderThroughTheDll("unprepared.fxp");
  EXPECT_EQ(questions, 0);
  ASSERT_EQ(windows.size(), linux.size());
  for (int c = 0; c < 8; ++c) {
    const auto& l = linux[static_cast<std::size_t>(c)];
    const auto& w = windows[static_cast<std::size_t>(c)];
    ASSERT_EQ(w.size(), l.size()) << "channel " << c;
    // Bit for bit: the same floats computed the same way on every build.
    const auto differs = std::mismatch(l.begin(), l.end(), w.begin());
    EXPECT_TRUE(differs.first == l.end())
        << "channel " << c << " differs first at frame " << (differs.first - l.begin()) << ": "
        << *differs.second << " for " << *differs.first;
  }
  // Three of the four pairs sound; a silent render would compare equal too.
  for (int pair : {0, 2, 3}) EXPECT_GT(rmsOfPair(windows, pair), 1e-3) << "pair " << pair;
}

TEST_F(RenderComparison, PreparedPadsKeepTheirLevelPerPair) {
  const Render linux = linuxRender("linux-demo.wav");
  const Render windows = renderThroughTheDll("demo.fxp");
  EXPECT_EQ(questions, 0);
  ASSERT_EQ(windows.size(), linux.size());
  ASSERT_EQ(windows[0].size(), linux[0].size());
  for (int pair = 0; pair < 4; ++pair) {
    const double l = rmsOfPair(linux, pair);
    const double w = rmsOfPair(windows, pair);
    ASSERT_GT(l, 1e-3) << "pair " << pair << " is silent on Linux";
    EXPECT_NEAR(20.0 * std::log10(w / l), 0.0, 0.5) << "pair " << pair;
  }
}

}  // namespace
}  // namespace korval::test
