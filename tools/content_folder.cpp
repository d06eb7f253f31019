/*
 * Lets a tool run work against a chosen content folder. ContentFolderOverride::apply() checks the
 * folder, points KORVAL_SETTINGS_DIR at a new temporary folder and stores the content path there;
 * the destructor puts the variable back and deletes that folder. The object must therefore outlive
 * whatever reads the settings. The path helpers go through asFolder(), so that folder and file
 * name can simply be joined.
 */
#include "tools/content_folder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "content/library.h"
#include "host/platform/settings_store.h"
#include "instrument/instrument.h"

namespace korval::tools {

std::string asFolder(std::string folder) {
  // An empty string stays empty instead of turning into "/", the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string contentFilePath(const std::string& folder) {
  return asFolder(folder) + kContentFileNames[0];
}

bool libraryOpensIn(const std::string& folder) {
  // The lookup tables take a third of a megabyte: not for the stack.
  const auto library = std::make_unique<ContentLibrary>();
  library->setFolder(asFolder(folder).c_str());
  return library->open(0);
}

bool usableByThePlugin(const std::string& folder, std::string& error) {
  const std::string file = contentFilePath(folder);
  // The + 1 counts the terminating null: a path of exactly kPathCapacity characters is refused.
  if (file.size() + 1 <= static_cast<std::size_t>(kPathCapacity)) return true;
  error = "the content file's path there has " + std::to_string(file.size()) +
          " characters; the plug-in opens paths of at most " + std::to_string(kPathCapacity - 1);
  return false;
}

std::string contentFolderSetting() {
  SettingsStore store(kSettingsKeyPath);
  char value[SettingsStore::kValueCapacity];
  store.readString(kContentPathSetting, value, "");
  return value;
}

bool ContentFolderOverride::apply(const std::string& folder, std::string& error) {
  std::error_code code;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, code);
  if (code || !std::filesystem::is_directory(absolute, code)) {
    error = "--content " + folder + ": not a folder";
    return false;
  }
  const std::string value = asFolder(absolute.lexically_normal().string());
  if (!usableByThePlugin(value, error)) {
    error = "--content " + folder + ": " + error;
    return false;
  }
  std::string base = std::filesystem::temp_directory_path(code).string();
  if (code) base = "/tmp";
  std::string pattern = base + "/korval-settings-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a temporary settings folder in " + base;
    return false;
  }
  // Set before the steps that can still fail, so the destructor cleans up even after a false
  // answer.
  settingsDir_ = pattern;
  if (const char* old = std::getenv("KORVAL_SETTINGS_DIR")) {
    hadPrevious_ = true;
    previous_ = old;
  }
  ::setenv("KORVAL_SETTINGS_DIR", settingsDir_.c_str(), 1);
  // Opened after setenv, so that the write goes to the temporary folder.
  SettingsStore store(kSettingsKeyPath);
  if (!store.writeString(kContentPathSetting, value.c_str())) {
    error = "cannot point the settings at " + value;
    return false;
  }
  return true;
}

ContentFolderOverride::~ContentFolderOverride() {
  if (settingsDir_.empty()) return;
  if (hadPrevious_)
    ::setenv("KORVAL_SETTINGS_DIR", previous_.c_str(), 1);
  else
    ::unsetenv("KORVAL_SETTINGS_DIR");
  std::error_code code;
  std::filesystem::remove_all(settingsDir_, code);
}

}  // namespace korval::tools
