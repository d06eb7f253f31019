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
    // Hosts answer false from the open call when the user cancels.
    if (!effect_->openFileSelector(&request)) return 0;
    // The host wrote into our buffer; a path that fills it without its zero
    // is cut at the buffer's end rather than read past it.
    if (request.returnPath && request.sizeReturnPath > 0)
      request.returnPath[request.sizeReturnPath - 1] = 0;
    const int count = request.returnPath && request.returnPath[0] ? 1 : 0;
    effect_->closeFileSelector(&request);
    return count;
  }
  return systemFileDialog().run(request);
}

}  // namespace korval
