// Fixtures of the program tests: a temporary content library that the
// plug-in finds through its settings, chunks built from records, and the
// built plug-in loaded as a host loads it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/platform/settings_store.h"
#include "instrument/instrument.h"
#include "program/program_data.h"
#include "tests/support/built_plugin.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_environment.h"
#include "tools/host_loader.h"
#include "tools/zsn_writer.h"

namespace korval::test {

// A constant level: every rendered frame of a voice is non-zero from its
// first, so a note's start is the first non-zero output frame.
inline tools::ZsnSample levelSample(const std::string& name, float tempo, std::int32_t length,
                                    std::int16_t level, bool stereo = false) {
  tools::ZsnSample s;
  s.name = name;
  s.tempo = tempo;
  s.stereo = stereo;
  s.frames.assign(static_cast<std::size_t>(length) * (stereo ? 2 : 1), level);
  return s;
}

// Two categories: Drums/Kit with a mono and a stereo loop, Bass/Sub with one.
inline tools::ZsnLibrary programLibrary() {
  tools::ZsnLibrary lib;
  lib.categories.push_back({"Drums",
                            {{"Kit",
                              {levelSample("Loop 1", 120.0f, 4410, 12000),
                               levelSample("Loop 2", 120.0f, 2205, -9000, true)}}}});
  lib.categories.push_back({"Bass", {{"Sub", {levelSample("Low", 100.0f, 3000, 7000)}}}});
  return lib;
}

// A library in a scratch folder and a settings folder that names it, set in
// this process's environment, so that every instance created afterwards
// finds the library at its first resume or chunk.
class ProgramLibrary {
 public:
  ProgramLibrary() : ProgramLibrary(programLibrary()) {}
  explicit ProgramLibrary(const tools::ZsnLibrary& library) {
    std::filesystem::create_directories(folder / "content");
    std::string error;
    EXPECT_TRUE(tools::writeFileAtomically(folder / "content/KORVAL-DEMO.zsn",
                                           tools::encodeZsn(library), error))
        << error;
    setEnvironment("KORVAL_SETTINGS_DIR", (folder / "settings").c_str());
    SettingsStore store(kSettingsKeyPath);
    EXPECT_TRUE(store.writeString(kContentPathSetting, (folder / "content/").c_str()));
  }
  std::string contentFolder() const { return folder / "content"; }
  std::string settingsFolder() const { return folder / "settings"; }
  ScratchFolder folder;
};

inline PadSource clearedSource() {
  PadSource s{};
  s.sampleRef = {kNoSample, kNoSample, kNoSample};
  s.tempo = 120.0f;
  s.stretchMode = 1;
  return s;
}

inline PadSource sourceOf(std::uint8_t category, std::uint8_t subcategory, std::uint8_t sample,
                          float tempo) {
  PadSource s = clearedSource();
  s.sampleRef = {category, subcategory, sample};
  s.tempo = tempo;
  return s;
}

// The plug-in, loaded and resumed as a host does.
class HostedPlugin {
 public:
  explicit HostedPlugin(float rate = 44100.0f, int block = 512) {
    loaded = host.load(builtPluginPath());
    if (!loaded) return;
    host.open();
    host.setSampleRate(rate);
    host.setBlockSize(block);
    host.resume();
    host.prepareBuffers(block);
  }
  ProgramData chunk() {
    void* data = nullptr;
    const auto size = host.dispatch(vst2::effGetChunk, 1, 0, &data);
    ProgramData p{};
    if (data && size == kProgramDataSize) std::memcpy(&p, data, sizeof(p));
    return p;
  }
  vst2::intptr setChunk(const void* data, vst2::intptr size) {
    return host.dispatch(vst2::effSetChunk, 1, size, const_cast<void*>(data));
  }
  tools::PluginHost host;
  bool loaded = false;
};

inline bool sameBytes(const ProgramData& a, const ProgramData& b) {
  return std::memcmp(&a, &b, sizeof(ProgramData)) == 0;
}

}  // namespace korval::test
