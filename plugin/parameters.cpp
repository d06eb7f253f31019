// The 720 host parameters: pad × 15 + SlotParameter, stored in the
// instrument's program record and nowhere else.
#include <cstdio>
#include <cstring>

#include "plugin/engine.h"
#include "program/parameter_table.h"

namespace korval {

// The host may call this on its audio thread (automation, a program
// change); the instrument only stores the value.
void PlayerEngine::setParameter(vst2::int32 index, float value) {
  instrument_.setParameter(index, value);
}

// A host asking outside the table gets 0 rather than a read past the record.
float PlayerEngine::getParameter(vst2::int32 index) { return instrument_.parameter(index); }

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
  showParameterPart(instrument_.state(), index, text, false);
}

void PlayerEngine::getParameterLabel(vst2::int32 index, char* label) {
  showParameterPart(instrument_.state(), index, label, true);
}

}  // namespace korval
