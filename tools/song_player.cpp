/*
 * Turns a song's timed events into frame positions, then renders block by block, giving the host
 * each block's events before the call that renders it. Events must be in rising frame order, since
 * one index walks them and never steps back.
 */
#include "tools/song_player.h"

#include <algorithm>
#include <cmath>

namespace korval::tools {

// At 44100 Hz a song of 1.00001 s gives 44101 frames, and a tail of 0.5 s adds 22050.
std::int64_t songFrames(const MidiSong& song, int sampleRate, double tailSeconds) {
  return static_cast<std::int64_t>(std::ceil(song.lengthSeconds * sampleRate)) +
         static_cast<std::int64_t>(std::llround(tailSeconds * sampleRate));
}

std::vector<TimedMidi> scheduleSong(const MidiSong& song, int sampleRate,
                                    std::int64_t totalFrames) {
  std::vector<TimedMidi> timed;
  timed.reserve(song.events.size());
  for (const MidiFileEvent& e : song.events) {
    const std::int64_t frame = std::llround(e.seconds * sampleRate);
    // Events come in time order, so the first one past the end ends the list.
    if (frame >= totalFrames) break;
    timed.push_back({frame, MidiMessage{0, {e.bytes[0], e.bytes[1], e.bytes[2]}}});
  }
  return timed;
}

bool playSong(PluginHost& host, const std::vector<TimedMidi>& events, std::int64_t totalFrames,
              int blockFrames, const std::function<bool(int frames)>& onBlock) {
  // With a size of zero or less, position would never advance to the end.
  blockFrames = std::max(blockFrames, 1);
  host.prepareBuffers(blockFrames);
  std::vector<MidiMessage> batch;
  std::size_t next = 0;
  for (std::int64_t position = 0; position < totalFrames;) {
    const int frames =
        static_cast<int>(std::min<std::int64_t>(blockFrames, totalFrames - position));
    batch.clear();
    // With blocks of 512, an event at frame 512 misses the first block and goes into the second at
    // offset 0.
    while (next < events.size() && events[next].frame < position + frames) {
      MidiMessage m = events[next].message;
      m.deltaFrames = static_cast<std::int32_t>(events[next].frame - position);
      batch.push_back(m);
      ++next;
    }
    if (!batch.empty()) host.sendMidi(batch);
    host.processReplacing(frames);
    if (!onBlock(frames)) return false;
    position += frames;
  }
  return true;
}

}  // namespace korval::tools
