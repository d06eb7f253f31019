// The kit's file selector. The host's own selector comes first, because it
// matches the host's look and knows its folders; without one, the system's
// open and save dialogs (platformFileDialog, one per platform) stand in.
#include "host/platform/file_selector.h"

#include "host/platform/platform_defaults.h"

namespace korval {

namespace {
SystemFileDialog* currentDialog = nullptr;
}  // namespace

SystemFileDialog& systemFileDialog() {
  return currentDialog ? *currentDialog : platformFileDialog();
}
SystemFileDialog* setSystemFileDialog(SystemFileDialog* dialog) {
  SystemFileDialog* previous = &systemFileDialog();
  currentDialog = dialog;
  return previous;
}

int CFileSelector::run(vst2::VstFileSelect& request) {
  if (effect_ && effect_->canHostDo("openFileSelector") > 0) {
    // The host writes into our buffer, and may write into the request too
    // (a larger size, another pointer): only what we handed over counts.
    char* const buffer = request.returnPath;
    const vst2::int32 capacity = request.sizeReturnPath;
    // Hosts answer false from the open call when the user cancels.
    const bool chosen = effect_->openFileSelector(&request);
    if (chosen) effect_->closeFileSelector(&request);
    request.returnPath = buffer;
    request.sizeReturnPath = capacity;
    if (!chosen || !buffer || capacity <= 0) return 0;
    // A path that fills the buffer without its zero is cut at its end
    // rather than read past it.
    buffer[capacity - 1] = 0;
    return buffer[0] ? 1 : 0;
  }
  return systemFileDialog().run(request);
}

}  // namespace korval
