/*
 * Tries the environment, this executable's directory and the home folder in turn, and returns the
 * first hit; the environment's value and the built-in default are returned without a test that the
 * file exists.
 */
#include "tools/plugin_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace korval::tools {

namespace {
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string defaultPluginPath() {
  if (const char* env = std::getenv("KORVAL_PLUGIN"); env && *env) return env;
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the length n.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n > 0) {
    std::string dir(self, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.find_last_of('/'));
    if (exists(dir + "/KORVAL.so")) return dir + "/KORVAL.so";
  }
  if (const char* home = std::getenv("HOME"); home && exists(std::string(home) + "/.vst/KORVAL.so"))
    return std::string(home) + "/.vst/KORVAL.so";
  return KORVAL_DEFAULT_PLUGIN;
}

}  // namespace korval::tools
