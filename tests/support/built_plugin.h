// Where the tests find the plug-in they load as a host loads it: the Linux
// build's KORVAL.so, or KORVAL.dll in the Windows build's folder. The
// Windows test programs live in <build>/tests/windows/, so that folder is
// found from the program's own path and no path is translated between
// Linux and Wine.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace korval::test {

#if defined(_WIN32)
inline std::string buildFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  for (int up = 0; up < 3; ++up) folder = folder.substr(0, folder.find_last_of("\\/"));
  return folder;
}

inline std::string builtPluginPath() { return buildFolder() + "\\KORVAL.dll"; }
#else
inline std::string builtPluginPath() { return KORVAL_PLUGIN_PATH; }
#endif

}  // namespace korval::test
