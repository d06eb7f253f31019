// An engine instance linked directly (no plug-in library), with a host
// callback that answers like a current host and records what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugin/engine.h"

namespace korval::test {

inline std::vector<vst2::int32>& hostOpcodes() {
  static std::vector<vst2::int32> opcodes;
  return opcodes;
}

inline vst2::intptr testHostCallback(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr,
                                     void*, float) {
  hostOpcodes().push_back(opcode);
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Hands a batch of MIDI messages (deltaFrames, status, data1, data2 each) to
// an engine's processEvents, as a host's batch would come.
inline vst2::int32 sendMidiTo(PlayerEngine& engine,
                              std::initializer_list<std::array<int, 4>> messages) {
  std::vector<vst2::VstMidiEvent> storage;
  for (const auto& m : messages) {
    vst2::VstMidiEvent e{};
    e.type = vst2::kVstMidiType;
    e.byteSize = sizeof(e);
    e.deltaFrames = m[0];
    e.midiData[0] = static_cast<char>(m[1]);
    e.midiData[1] = static_cast<char>(m[2]);
    e.midiData[2] = static_cast<char>(m[3]);
    storage.push_back(e);
  }
  std::vector<unsigned char> memory(sizeof(vst2::VstEvents) + storage.size() * sizeof(void*));
  auto* events = reinterpret_cast<vst2::VstEvents*>(memory.data());
  events->numEvents = static_cast<vst2::int32>(storage.size());
  for (std::size_t i = 0; i < storage.size(); ++i)
    events->events[i] = reinterpret_cast<vst2::VstEvent*>(&storage[i]);
  return engine.processEvents(events);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostOpcodes().clear();
    engine = std::make_unique<PlayerEngine>(&testHostCallback);
  }

  // A MIDI batch: deltaFrames, status, data1, data2 per message.
  vst2::int32 sendMidi(std::initializer_list<std::array<int, 4>> messages) {
    return sendMidiTo(*engine, messages);
  }

  std::unique_ptr<PlayerEngine> engine;
};

}  // namespace korval::test
