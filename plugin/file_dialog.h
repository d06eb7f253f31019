// The plug-in's file dialog: turns a title and a compact filter text
// ("name|ext|name|ext|") into a VstFileSelect request for the host's own
// selector when the host has one ("openFileSelector"), because it matches
// the host's look and knows its folders; otherwise the system's dialog
// stands in.
// user-interface thread only; modal.
#pragma once

#include "host/vst2/audio_effect.h"

namespace korval {

class FileDialog {
 public:
  static constexpr int kPathCapacity = 260;
  static constexpr int kMaxFileTypes = 8;

  explicit FileDialog(vst2::AudioEffectX& owner);

  void setInitialPath(const char* path);
  // Empties result (kPathCapacity bytes) and fills it with the chosen path.
  // Answers 1, 0 when cancelled, -1 when no selector could be created.
  int run(char* result, const char* title, const char* filter, bool save);

  // Splits a filter text into file types; answers how many (at most 8).
  static int parseFilter(const char* filter, vst2::VstFileType* types);

  char initialPath[kPathCapacity];
  vst2::AudioEffectX& owner;
};

}  // namespace korval
