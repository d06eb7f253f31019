// Program operations and the host chunk. There is one program; the chunk is
// its record, byte for byte.
#include <algorithm>
#include <cstring>

#include "plugin/engine.h"

namespace korval {

void PlayerEngine::setProgram(vst2::int32 program) {
  if (program != 0) return;
  curProgram = program;
  programData = &programs[static_cast<std::size_t>(program)];
  for (int i = 0; i < kParameterCount; ++i) setParameter(i, programData->parameters[i]);
}

void PlayerEngine::setProgramName(char* name) {
  if (!name) return;
  std::size_t n = 0;
  while (n < sizeof(programData->name) - 1 && name[n] != 0) ++n;
  std::memcpy(programData->name, name, n);
  programData->name[n] = 0;
}

void PlayerEngine::getProgramName(char* name) { getProgramNameIndexed(0, curProgram, name); }

bool PlayerEngine::getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) {
  (void)category;
  if (index != 0 || !text) return false;
  const ProgramData& p = programs[0];
  // The stored name may come from a chunk without a terminating zero.
  std::size_t n = 0;
  while (n < sizeof(p.name) && p.name[n] != 0) {
    text[n] = p.name[n] == ':' ? '-' : p.name[n];
    ++n;
  }
  text[n < sizeof(p.name) ? n : sizeof(p.name) - 1] = 0;
  return true;
}

vst2::int32 PlayerEngine::getChunk(void** data, bool isPreset) {
  (void)isPreset;
  if (!data) return 0;
  *data = programData;
  return kProgramDataSize;
}

// No field of the chunk is checked here, so that a chunk always comes back
// from getChunk byte for byte: every consumer reads the record with its own
// bounded rule (sample references through the library's lookup, which
// answers none outside its tables; parameters through the voices' clamps).
vst2::int32 PlayerEngine::setChunk(void* data, vst2::int32 byteSize, bool isPreset) {
  (void)isPreset;
  // A count of zero or less (or no data) copies nothing, but the pads are
  // still released and loaded again, as for any chunk.
  const std::size_t copied =
      data && byteSize > 0
          ? static_cast<std::size_t>(std::min<vst2::int32>(byteSize, kProgramDataSize))
          : 0;
  {
    GuardHold hold(guard);
    locateContent();
    for (int pad = 0; pad < kPadCount; ++pad) releaseSample(programData->pads[pad]);
    // memmove: a host may hand back the very record that getChunk gave it.
    if (copied > 0) std::memmove(programData, data, copied);
  }
  for (int pad = 0; pad < kPadCount; ++pad) acquireSample(programData->pads[pad]);
  if (editorOpen.load() == 1) programLoadCount.fetch_add(1);
  return byteSize;
}

}  // namespace korval
