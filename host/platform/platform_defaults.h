// The operating system's own dialogs behind the platform seams: one
// definition of each per platform, chosen by the build (the *_desktop.cpp
// files on Linux, the *_win.cpp files on Windows).
// user-interface thread only.
#pragma once

#include "host/platform/file_selector.h"
#include "host/platform/message_box.h"

namespace korval {

SystemFileDialog& platformFileDialog();
MessageSink& platformMessageSink();

}  // namespace korval
