// The 720 host parameters: pad × 15 + SlotParameter, stored in the current
// program record and nowhere else.
#include <cstdio>
#include <cstring>

#include "plugin/engine.h"
#include "program/parameter_table.h"

namespace korval {

// The host may call this on its audio thread (automation, a program
// change), so it does no more than store and raise the flag; the editor
// picks the change up in its idle call.
void PlayerEngine::setParameter(vst2::int32 index, float value) {
  if (index >= 0 && index < kParameterCount) storeParameter(program(), index, value);
  channel_.parameterWritten();
}

float PlayerEngine::getParameter(vst2::int32 index) {
  // A host asking outside the table gets 0 rather than a read past the record.
  if (index < 0 || index >= kParameterCount) return 0.0f;
  return loadParameter(program(), index);
}

void PlayerEngine::getParameterName(vst2::int32 index, char* text) {
  if (index < 0 || index >= kParameterCount) {
    text[0] = 0;
    return;
  }
  // Hosts give at least eight bytes for a name: "48:Outpu" plus its zero
  // needs nine, so write at most what the widest name needs.
  std::snprintf(text, 9, "%02d:%s", index / kSlotParameterCount + 1,
                kParameterTable[index % kSlotParameterCount].shortName);
}

namespace {

// A host reads display and label into eight bytes; the texts fit them.
void showParameterPart(const ProgramData& program, vst2::int32 index, char* text, bool unit) {
  if (index < 0 || index >= kParameterCount) {
    text[0] = 0;
    return;
  }
  const ParameterText t = showParameter(static_cast<SlotParameter>(index % kSlotParameterCount),
                                        loadParameter(program, index));
  std::memcpy(text, unit ? t.unit : t.display, kParameterTextSize);
}

}  // namespace

void PlayerEngine::getParameterDisplay(vst2::int32 index, char* text) {
  showParameterPart(program(), index, text, false);
}

void PlayerEngine::getParameterLabel(vst2::int32 index, char* label) {
  showParameterPart(program(), index, label, true);
}

}  // namespace korval
