// Standard MIDI Files for `korval render` and `korval midi`: a reader for
// formats 0 and 1 (every track merged, the tempo map applied, running
// status, every channel; system-exclusive and meta events other than tempo
// are skipped) and a small writer for generated songs.
//
// The reader trusts nothing in the file: every length is checked against
// the bytes that are there, and a damaged file gets an error text, never a
// read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korval::tools {

struct MidiFileEvent {
  std::uint64_t tick;  // absolute, in the file's division
  double seconds;      // through the tempo map
  std::int32_t track;
  std::uint8_t bytes[3];  // a channel message; unused bytes 0
  std::uint8_t size;      // 2 or 3
};

struct MidiSong {
  int format = 0;
  int trackCount = 0;
  int division = 0;                   // the header's raw word
  std::vector<MidiFileEvent> events;  // in time order; equal times keep file order
  double lengthSeconds = 0.0;         // the latest end of track or event
  int tempoChanges = 0;
  // What was read but not played as written (for example a tempo of 0,
  // which would stop time); each names its track and tick.
  std::vector<std::string> warnings;
};

// Answers false with error set when the bytes are not a format 0 or 1 file.
bool parseMidi(const std::uint8_t* data, std::size_t size, MidiSong& song, std::string& error);
bool readMidiFile(const std::string& path, MidiSong& song, std::string& error);

// Writing: each track a list of events at absolute ticks; an event is the
// raw bytes after the delta time (a channel message, or FF type length data).
struct MidiWriteEvent {
  std::uint32_t tick;
  std::vector<std::uint8_t> bytes;
};
using MidiWriteTrack = std::vector<MidiWriteEvent>;

// Sorts each track by tick (stable), adds the end of track, and answers the
// file's bytes.
std::vector<std::uint8_t> buildMidi(int format, int division, std::vector<MidiWriteTrack> tracks);
// Replaces path in one step: a failed write (error set, when given) leaves
// the old file as it was.
bool writeMidiFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string* error = nullptr);

// The tempo meta event for beats per minute.
std::vector<std::uint8_t> tempoEvent(double bpm);

}  // namespace korval::tools
