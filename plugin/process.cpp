// The audio callback.
#include <cstring>

#include "host/fp_modes.h"
#include "plugin/engine.h"

namespace korval {

void PlayerEngine::process(float** inputs, float** outputs, vst2::int32 frames) noexcept {
  (void)inputs;
  (void)outputs;
  (void)frames;
  if (!guard.tryRun()) return;
  {
    AudioFpModes fpModes;
    // Notes from the editor's keyboard join the queue at the block's start.
    takeEditorNotes();
  }
  guard.endRun();
}

void PlayerEngine::processReplacing(float** inputs, float** outputs, vst2::int32 frames) noexcept {
  for (int c = 0; c < kOutputCount; ++c)
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
  process(inputs, outputs, frames);
}

}  // namespace korval
