// Settings on Linux. A plug-in runs unprivileged and cannot write a
// machine-wide store, so the key path becomes a per-user settings file:
//
//   key "Software\Moravelting\KORVAL Demo\"
//   ->  <base>/Moravelting/KORVAL Demo/settings.conf
//   base = $KORVAL_SETTINGS_DIR, else $XDG_CONFIG_HOME, else ~/.config
//
// The file holds one "Name=Value" line per value. Backslash, line feed and
// carriage return in a value are written as \\, \n and \r so that any text
// stays on its line; lines may end with CR LF as well as LF. Every write
// replaces the whole file in one step (host/platform/atomic_file.h), so a
// crash or a full disk leaves either the old file or the new one. Only a
// regular file of at most 64 KiB is read (a few lines are all it ever
// holds): anything else reads as no settings, and is never written over.
#include "host/platform/settings_store.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/platform/atomic_file.h"
#include "host/platform/input_file.h"

namespace korval {

namespace {

constexpr char kFileName[] = "settings.conf";
constexpr std::size_t kLargestFile = 64 * 1024;

std::string baseFolder() {
  for (const char* variable : {"KORVAL_SETTINGS_DIR", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  return {};
}

// The key path's components below the conventional "Software" root.
std::vector<std::string> keyComponents(const char* keyPath) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = keyPath;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (!part.empty() && part != "." && part != "..") parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  if (!parts.empty() && strcasecmp(parts.front().c_str(), "Software") == 0)
    parts.erase(parts.begin());
  return parts;
}

std::string keyFolder(const char* keyPath) {
  std::string folder = baseFolder();
  if (folder.empty()) return {};
  for (const std::string& part : keyComponents(keyPath)) folder += "/" + part;
  return folder;
}

bool makeFolders(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string prefix = folder.substr(0, i);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string escape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// False when the file cannot be read, with *error (when given) telling why.
bool readLines(const std::string& path, std::vector<std::string>& lines, int* error = nullptr) {
  std::string bytes;
  if (!readRegularFile(path.c_str(), kLargestFile, bytes, error)) return false;
  std::string line;
  for (const char ch : bytes) {
    if (ch == '\n') {
      // A file edited on Windows ends its lines with CR LF; a value's own
      // carriage returns are always written escaped, so a bare one here
      // is a line end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) lines.push_back(line);
  return true;
}

bool validName(const char* name) { return name && name[0] && !std::strpbrk(name, "=\n\r"); }

}  // namespace

SettingsStore::SettingsStore(const char* keyPath) {
  std::snprintf(keyPath_, sizeof(keyPath_), "%s", keyPath ? keyPath : "");
}

bool SettingsStore::readString(const char* name, char* destination, const char* defaultText) {
  std::snprintf(destination, kValueCapacity, "%s", defaultText ? defaultText : "");
  if (!validName(name)) return false;
  const std::string folder = keyFolder(keyPath_);
  if (folder.empty()) return false;
  std::vector<std::string> lines;
  if (!readLines(folder + "/" + kFileName, lines)) return false;

  const std::string prefix = std::string(name) + "=";
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string value = unescape(line.substr(prefix.size()));
    // A value that does not fit with its terminating zero is a failed
    // query: the caller keeps its default rather than a cut path.
    if (value.size() + 1 > static_cast<std::size_t>(kValueCapacity)) return false;
    std::memcpy(destination, value.c_str(), value.size() + 1);
    return true;
  }
  return false;
}

bool SettingsStore::writeString(const char* name, const char* text) {
  if (!text || text[0] == 0) return false;
  if (!validName(name)) return false;
  const std::string folder = keyFolder(keyPath_);
  if (folder.empty() || !makeFolders(folder)) return false;
  const std::string path = folder + "/" + kFileName;

  std::vector<std::string> lines;
  int error = 0;
  // A missing file is an empty one; a file that cannot be read (not a
  // regular file, too large) is left as it is, with what it holds.
  if (!readLines(path, lines, &error) && error != ENOENT) return false;
  const std::string prefix = std::string(name) + "=";
  const std::string entry = prefix + escape(text);
  std::string contents;
  bool replaced = false;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      if (replaced) continue;  // keep one line per name
      contents += entry + "\n";
      replaced = true;
    } else if (!line.empty()) {
      contents += line + "\n";
    }
  }
  if (!replaced) contents += entry + "\n";

  // A failed write leaves the old file as it was.
  return replaceFileContents(path, contents.data(), contents.size());
}

}  // namespace korval
