// libFuzzer target for the content file reader: every input is written as
// the content file, opened, and every subcategory it names is loaded onto
// the preview pads. Built and run by scripts/fuzz-zsn.sh.
//
// With KORVAL_FUZZ_SEEDS=<folder> set, the target first writes a few small
// valid content files there to start the corpus from.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/platform/message_box.h"
#include "instrument/instrument.h"
#include "tools/zsn_writer.h"

namespace {

using korval::tools::ZsnLibrary;
using korval::tools::ZsnSample;

class SilentSink final : public korval::MessageSink {
 public:
  void show(const char*, const char*) override {}
};

std::string folder;

ZsnSample ramp(const char* name, float tempo, int length, bool stereo, bool masked) {
  ZsnSample s;
  s.name = name;
  s.tempo = tempo;
  s.stereo = stereo;
  s.masked = masked;
  for (int i = 0; i < length * (stereo ? 2 : 1); ++i)
    s.frames.push_back(static_cast<std::int16_t>(i * 37));
  return s;
}

void writeSeeds(const std::string& seeds) {
  ZsnLibrary one;
  one.categories.push_back(
      {"Drums",
       {{"Loops", {ramp("a", 120, 16, false, false), ramp("b", 90, 8, true, true)}},
        {"Empty", {}}}});
  one.categories.push_back({"Keys", {{"EP", {ramp("c", 100, 4, true, false)}}}});
  ZsnLibrary empty;
  int n = 0;
  for (const ZsnLibrary* lib : {&one, &empty}) {
    const auto bytes = korval::tools::encodeZsn(*lib);
    std::string error;
    korval::tools::writeFileAtomically(seeds + "/seed" + std::to_string(n++) + ".zsn", bytes,
                                       error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/korval-fuzz-XXXXXX";
  folder = ::mkdtemp(pattern);
  ::setenv("KORVAL_SETTINGS_DIR", folder.c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  static SilentSink sink;
  korval::setMessageSink(&sink);
  if (const char* seeds = std::getenv("KORVAL_FUZZ_SEEDS")) writeSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder + "/KORVAL-DEMO.zsn";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  auto engine = std::make_unique<korval::Instrument>();
  if (!engine->useContentFolder((std::string(folder) + "/").c_str())) return 0;
  for (int c = 0; c < korval::kCategorySlots; ++c)
    for (int s = 0; s < korval::kSubcategoriesPerCategory; ++s)
      if (engine->subcategory(c, s)) engine->loadSubcategory(c, s);
  return 0;
}
