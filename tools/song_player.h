// Plays a MIDI song through a loaded plug-in the way a workstation does:
// block after block through the replacing call, each block's events handed
// over first with their offsets inside the block. `korval render` and the
// tests that compare renders use this one loop, so their frames line up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/host_loader.h"
#include "tools/midi_file.h"

namespace korval::tools {

struct TimedMidi {
  std::int64_t frame;  // from the song's start
  MidiMessage message;
};

// Frames to render: the song rounded up to whole frames, plus the tail.
std::int64_t songFrames(const MidiSong& song, int sampleRate, double tailSeconds);

// The song's channel messages at their frames (rounded to the nearest),
// those before totalFrames only.
std::vector<TimedMidi> scheduleSong(const MidiSong& song, int sampleRate, std::int64_t totalFrames);

// Renders totalFrames frames in blocks of at most blockFrames. After each
// block, onBlock(frames) reads the block from host.outputs(); rendering stops
// when it answers false, and so does playSong.
bool playSong(PluginHost& host, const std::vector<TimedMidi>& events, std::int64_t totalFrames,
              int blockFrames, const std::function<bool(int frames)>& onBlock);

}  // namespace korval::tools
