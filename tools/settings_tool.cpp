// `korval settings`: shows the plug-in's settings file and points its
// content folder at a library, as the plug-in's own locate dialog would.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/platform/settings_store.h"
#include "instrument/instrument.h"
#include "tools/commands.h"
#include "tools/content_folder.h"

namespace korval::tools {

// Checks the folder completely before the store is opened, so a refused folder leaves the old
// setting in place. Returns 0 on success or a request for help, 1 when the folder or the write is
// refused, and 2 for wrong arguments.
int runSettings(int argc, char** argv) {
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    // A trailing --content with no folder after it fails the last test and ends in the usage text;
    // of several, the last one counts.
    if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else {
      const bool help = asksForHelp(argv[i]);
      std::fprintf(help ? stdout : stderr,
                   "usage: korval settings [--content FOLDER]\n"
                   "Prints the content folder the plug-in uses; --content FOLDER sets it.\n");
      return help ? 0 : 2;
    }
  }
  if (!folder.empty()) {
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, code);
    if (code || !libraryOpensIn(absolute.string())) {
      std::fprintf(stderr, "korval settings: %s holds no usable %s\n", folder.c_str(),
                   kContentFileNames[0]);
      return 1;
    }
    // Normalising works on the text alone: /a/../b becomes /b without looking at links on the
    // disk.
    const std::string value = asFolder(absolute.lexically_normal().string());
    std::string error;
    if (!usableByThePlugin(value, error)) {
      std::fprintf(stderr, "korval settings: %s: %s\n", folder.c_str(), error.c_str());
      return 1;
    }
    SettingsStore store(kSettingsKeyPath);
    if (!store.writeString(kContentPathSetting, value.c_str())) {
      std::fprintf(stderr, "korval settings: cannot write the setting\n");
      return 1;
    }
  }
  // Asks for the setting afresh instead of printing value, and so serves the call without
  // --content as well.
  const std::string current = contentFolderSetting();
  std::printf("ContentPath=%s\n", current.empty() ? "(not set)" : current.c_str());
  return 0;
}

}  // namespace korval::tools
