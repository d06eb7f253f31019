// An instrument linked directly, with a host that records what it was
// asked (its file requests go to the system dialog, which tests replace).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

#include "host/platform/file_selector.h"
#include "instrument/instrument.h"

namespace korval::test {

class RecordingInstrumentHost final : public InstrumentHost {
 public:
  struct Edit {
    std::int32_t index;
    float value;
  };
  void parameterEdited(std::int32_t index, float value) override {
    edits.push_back({index, value});
  }
  void beginParameterEdit(std::int32_t index) override { begun.push_back(index); }
  void endParameterEdit(std::int32_t index) override { ended.push_back(index); }
  int chooseFile(char* path, const char* title, const char* filter, bool save) override {
    return runSystemFileDialog(path, kPathCapacity, title, filter, save, nullptr);
  }
  void preparing(bool busy) override { preparations += busy ? 1 : 0; }
  void programChanged() noexcept override { ++programChanges; }

  std::vector<Edit> edits;
  std::vector<std::int32_t> begun, ended;
  int preparations = 0;
  int programChanges = 0;
};

// Hands MIDI messages (frame, status, data1, data2 each) to an instrument
// for its next render.
inline void sendMidiTo(Instrument& instrument, std::initializer_list<std::array<int, 4>> messages) {
  for (const auto& m : messages)
    instrument.midiMessage(m[0], static_cast<std::uint8_t>(m[1]), static_cast<std::uint8_t>(m[2]),
                           static_cast<std::uint8_t>(m[3]));
}

// One block of frames into eight cleared buffers.
inline std::vector<std::vector<float>> renderBlock(Instrument& instrument, int frames) {
  std::vector<std::vector<float>> out(kOutputCount,
                                      std::vector<float>(static_cast<std::size_t>(frames)));
  float* pointers[kOutputCount];
  for (int c = 0; c < kOutputCount; ++c) pointers[c] = out[static_cast<std::size_t>(c)].data();
  instrument.render(pointers, frames);
  return out;
}

class InstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<Instrument>(&host); }

  // A MIDI batch: frame, status, data1, data2 per message.
  void sendMidi(std::initializer_list<std::array<int, 4>> messages) {
    sendMidiTo(*engine, messages);
  }
  std::vector<std::vector<float>> run(int frames) { return renderBlock(*engine, frames); }
  int soundingVoices() const {
    int n = 0;
    for (int i = 0; i < kVoiceCount; ++i) n += engine->voice(i).state != VoiceState::Idle;
    return n;
  }

  RecordingInstrumentHost host;
  std::unique_ptr<Instrument> engine;
};

}  // namespace korval::test
