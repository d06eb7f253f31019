// The 720 host parameters: pad × 15 + SlotParameter, stored in the current
// program record and nowhere else.
#include <cstdio>

#include "plugin/engine.h"

namespace korval {

const char* const kSlotParameterShortNames[kSlotParameterCount] = {
    "Start", "End",   "Attac", "Volum", "Relea", "PbMde", "Rever", "FltAc",
    "FltTp", "FltSl", "Cutof", "Reson", "Lock",  "Quant", "Outpu"};

const float kSlotParameterDefaults[kSlotParameterCount - 1] = {
    0.0f,  // Start
    1.0f,  // End
    0.0f,  // Attack
    0.8f,  // Volume
    0.0f,  // Release
    0.0f,  // PlaybackMode
    0.0f,  // Reverse
    0.0f,  // FilterActive
    0.0f,  // FilterType
    0.0f,  // FilterSlope
    1.0f,  // Cutoff
    0.0f,  // Resonance
    0.0f,  // Lock
    kDefaultQuantize,
};

void PlayerEngine::setParameter(vst2::int32 index, float value) {
  if (index >= 0 && index < kParameterCount) programData->parameters[index] = value;
  if (editor) editor->postUpdate();
}

float PlayerEngine::getParameter(vst2::int32 index) {
  // A host asking outside the table gets 0 rather than a read past the record.
  if (index < 0 || index >= kParameterCount) return 0.0f;
  return programData->parameters[index];
}

void PlayerEngine::getParameterName(vst2::int32 index, char* text) {
  if (index < 0 || index >= kParameterCount) {
    text[0] = 0;
    return;
  }
  // Hosts give at least eight bytes for a name: "48:Outpu" plus its zero
  // needs nine, so write at most what the widest name needs.
  std::snprintf(text, 9, "%02d:%s", index / kSlotParameterCount + 1,
                kSlotParameterShortNames[index % kSlotParameterCount]);
}

void PlayerEngine::getParameterDisplay(vst2::int32 index, char* text) {
  (void)index;
  text[0] = 0;
}

}  // namespace korval
