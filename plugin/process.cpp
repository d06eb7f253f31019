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
    editorNotes.drain([this](std::int32_t note, float level) {
      QueuedEvent& q = eventQueue.push(0, 0);
      q.note = note;
      q.value = level;
      q.rawValue = static_cast<std::int32_t>(level * 127.0f);
      q.kind = level == 0.0f ? kEventNoteOff : kEventNoteOn;
      eventQueue.commit();
    });
  }
  guard.endRun();
}

void PlayerEngine::processReplacing(float** inputs, float** outputs, vst2::int32 frames) noexcept {
  for (int c = 0; c < kOutputCount; ++c)
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
  process(inputs, outputs, frames);
}

}  // namespace korval
