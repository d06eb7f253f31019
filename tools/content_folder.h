// Which content library a tool run uses. With --content FOLDER the run gets
// a settings folder of its own (a temporary $KORVAL_SETTINGS_DIR holding
// ContentPath=FOLDER/), so the plug-in finds the library exactly as it
// always does while the user's own settings are neither read nor written.
#pragma once

#include <string>

namespace korval::tools {

class ContentFolderOverride {
 public:
  ContentFolderOverride() = default;
  ~ContentFolderOverride();
  ContentFolderOverride(const ContentFolderOverride&) = delete;
  ContentFolderOverride& operator=(const ContentFolderOverride&) = delete;

  // Points this process's settings at folder; answers false with error set.
  bool apply(const std::string& folder, std::string& error);

 private:
  std::string settingsDir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The content folder as the plug-in will see it (the ContentPath setting),
// with its trailing separator; empty when none is set.
std::string contentFolderSetting();
// The folder with a trailing '/'.
std::string asFolder(std::string folder);
// Where the plug-in looks for its content file in that folder.
std::string contentFilePath(const std::string& folder);
// Whether the content file in folder opens as the plug-in opens it (a
// regular file whose index holds at least one category and adds up).
bool libraryOpensIn(const std::string& folder);
// Whether the plug-in can open the content file in folder: its whole path
// must fit the plug-in's path buffer. False with error set otherwise.
bool usableByThePlugin(const std::string& folder, std::string& error);

}  // namespace korval::tools
