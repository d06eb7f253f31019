// The 720 host parameters: pad × 15 + SlotParameter, stored in the
// instrument's program record and nowhere else.
#include <cstdio>

#include "plugin/engine.h"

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
                kSlotParameterShortNames[index % kSlotParameterCount]);
}

void PlayerEngine::getParameterDisplay(vst2::int32 index, char* text) {
  (void)index;
  text[0] = 0;
}

}  // namespace korval
