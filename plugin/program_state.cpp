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
  std::size_t n = 0;
  while (n < sizeof(programData->name) - 1 && name[n] != 0) ++n;
  std::memcpy(programData->name, name, n);
  programData->name[n] = 0;
}

void PlayerEngine::getProgramName(char* name) { getProgramNameIndexed(0, curProgram, name); }

bool PlayerEngine::getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) {
  (void)category;
  if (index != 0) return false;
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
  *data = programData;
  return kProgramDataSize;
}

vst2::int32 PlayerEngine::setChunk(void* data, vst2::int32 byteSize, bool isPreset) {
  (void)isPreset;
  if (!data || byteSize <= 0) return 0;
  {
    GuardHold hold(guard);
    locateContent();
    for (int pad = 0; pad < kPadCount; ++pad) {
      const PadSource key = programData->pads[pad];
      if (key.sampleRef.category == kNoSample) continue;
      releaseSample(key);
    }
    std::memcpy(programData, data,
                static_cast<std::size_t>(std::min<vst2::int32>(byteSize, kProgramDataSize)));
  }
  for (int pad = 0; pad < kPadCount; ++pad) {
    const PadSource key = programData->pads[pad];
    acquireSample(key);
  }
  if (editorOpen.load() == 1) programLoadCount.fetch_add(1);
  return byteSize;
}

}  // namespace korval
