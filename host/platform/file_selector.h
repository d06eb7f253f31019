// The kit's file selector: runs a VstFileSelect request through the host's
// own selector when the host can ("openFileSelector"), otherwise through the
// system dialog: the common file dialog on Windows; on Linux a desktop file
// chooser (zenity or kdialog run directly) stands in for it.
// Answers the number of files chosen (1), 0 when the user cancelled, or -1
// when no selector could be created (nothing available: a headless run never
// hangs on a dialog).
// user-interface thread only; modal.
#pragma once

#include "host/vst2/audio_effect.h"

namespace korval {

// The system dialog stand-in, replaceable by tests.
class SystemFileDialog {
 public:
  virtual ~SystemFileDialog() = default;
  // Fills request.returnPath (capacity request.sizeReturnPath) and answers
  // 1, 0 (cancelled) or -1 (no dialog program available).
  virtual int run(vst2::VstFileSelect& request) = 0;
};

SystemFileDialog& systemFileDialog();
// Replaces the stand-in (null restores the default); answers the previous one.
SystemFileDialog* setSystemFileDialog(SystemFileDialog* dialog);

class CFileSelector {
 public:
  explicit CFileSelector(vst2::AudioEffectX* effect) : effect_(effect) {}
  int run(vst2::VstFileSelect& request);

 private:
  vst2::AudioEffectX* effect_;
};

}  // namespace korval
