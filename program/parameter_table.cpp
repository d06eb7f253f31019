// The fixed names and defaults of the fifteen pad parameters.
#include <cstring>

#include "program/program_data.h"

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

bool samePadSource(const PadSource& a, const PadSource& b) noexcept {
  return std::memcmp(&a, &b, sizeof(PadSource)) == 0;
}

}  // namespace korval
