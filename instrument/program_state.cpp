// Program operations and the state. There is one program; the state (the
// chunk a host keeps) is its record, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "instrument/instrument.h"
#include "instrument/program_files.h"

namespace korval {

void Instrument::selectProgram() noexcept {
  for (int i = 0; i < kParameterCount; ++i) setParameter(i, loadParameter(program(), i));
}

void Instrument::setProgramName(const char* name) {
  if (!name) return;
  ProgramData& p = program();
  std::size_t n = 0;
  while (n < sizeof(p.name) - 1 && name[n] != 0) ++n;
  std::memcpy(p.name, name, n);
  p.name[n] = 0;
}

void Instrument::programName(char* text) const {
  if (text) program_file::reportedName(program(), text);
}

// No field of the record is checked here, so that it always comes back
// from state() byte for byte: every consumer reads the record with its own
// bounded rule (sample references through the library's lookup, which
// answers none outside its tables; parameters through the voices' clamps).
//
// A pad whose record the chunk leaves as it is keeps its entry, its frames
// and its voices: hosts send the state they already gave back (on every
// transport start in some), and nothing about such a pad changes. Only the
// pads whose record changes are released, under the guard, and acquired
// again off it.
std::int32_t Instrument::setState(const void* data, std::int32_t byteSize) {
  // A count of zero or less (or no data) copies nothing.
  const std::size_t copied =
      data && byteSize > 0
          ? static_cast<std::size_t>(std::min<std::int32_t>(byteSize, kProgramDataSize))
          : 0;
  // Copied out first: a host may hand back the very record that state()
  // gave it, and the parameters go in one by one (the host may write them
  // from its audio thread meanwhile).
  ProgramData incoming{};
  if (copied > 0) std::memcpy(&incoming, data, copied);
  ProgramData& p = program();
  locateContent();

  constexpr std::size_t kParametersAt = offsetof(ProgramData, parameters);
  constexpr std::size_t kPadsAt = offsetof(ProgramData, pads);
  const auto* from = reinterpret_cast<const std::uint8_t*>(&incoming);
  // The name is read by nothing on the audio side; parameters are single
  // atomic values.
  std::memcpy(p.name, from, std::min(copied, kParametersAt));
  for (int i = 0; i < kParameterCount && copied > kParametersAt; ++i) {
    const std::size_t at = kParametersAt + sizeof(float) * static_cast<std::size_t>(i);
    if (at + sizeof(float) > copied) {
      // A chunk that ends inside a value keeps the value's remaining bytes.
      if (at < copied) {
        float value = loadParameter(p, i);
        std::memcpy(&value, from + at, copied - at);
        storeParameter(p, i, value);
      }
      break;
    }
    storeParameter(p, i, incoming.parameters[i]);
  }

  // The pads as the chunk leaves them: a shorter chunk keeps the rest of
  // the record, a pad it ends inside keeps its remaining bytes.
  PadSource pads[kPadCount];
  std::memcpy(pads, p.pads, sizeof(pads));
  if (copied > kPadsAt) std::memcpy(pads, from + kPadsAt, std::min(copied - kPadsAt, sizeof(pads)));
  bool changed[kPadCount] = {};
  bool anyChanged = false;
  for (int pad = 0; pad < kPadCount; ++pad) {
    // A pad left without frames (the library was not open yet, or every
    // entry was in use) is loaded again, as the chunk asks for its sample.
    const SampleRef& ref = pads[pad].sampleRef;
    const bool named =
        ref.category != kNoSample && ref.subcategory != kNoSample && ref.sample != kNoSample;
    const SampleEntry* held = named ? cache_.find(p.pads[pad]) : nullptr;
    changed[pad] =
        !samePadSource(pads[pad], p.pads[pad]) || (named && (!held || held->data == nullptr));
    anyChanged = anyChanged || changed[pad];
  }
  if (anyChanged) {
    GuardHold hold(guard_);
    for (int pad = 0; pad < kPadCount; ++pad) {
      if (!changed[pad]) continue;
      cache_.release(p.pads[pad]);
      p.pads[pad] = pads[pad];
    }
  }
  // The changed pads' samples are read and prepared together, off the
  // guard (or taken from another instance that holds them already).
  PadSource wanted[kPadCount];
  int wantedCount = 0;
  for (int pad = 0; pad < kPadCount; ++pad)
    if (changed[pad]) wanted[wantedCount++] = p.pads[pad];
  cache_.acquireAll(wanted, wantedCount);
  channel_.programLoaded();
  return byteSize;
}

}  // namespace korval
