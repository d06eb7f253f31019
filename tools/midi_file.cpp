// Debian offers libsmf (inactive upstream for over a decade, pulls in
// GLib) and portsmf (Audacity's score model); what `korval render` needs is
// a few hundred lines that can be fuzzed here, so the reader is our own.
#include "tools/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/platform/atomic_file.h"
#include "host/platform/input_file.h"

namespace korval::tools {

namespace {

constexpr std::size_t kMaxFileBytes = 64u << 20;  // far beyond any song, well below memory
constexpr std::uint32_t kDefaultTempo = 500000;   // microseconds per quarter: 120 BPM

// Neither this nor be16 checks bounds, so callers first make sure that the bytes are there. The
// casts come before the shifts so that a first byte of 0x80 or more does not land in the sign bit
// of an int.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// A forward-only view of one track's bytes, which it does not own. Reads past the end fail instead
// of running into the next chunk, and a failed skip moves nothing. The pointer from here() is
// unchecked, so compare with left() before reading through it.
class Cursor {
 public:
  Cursor(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
  bool done() const { return p_ >= end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  bool byte(std::uint8_t& b) {
    if (done()) return false;
    b = *p_++;
    return true;
  }
  bool peek(std::uint8_t& b) const {
    if (done()) return false;
    b = *p_;
    return true;
  }
  // A variable-length quantity: at most four bytes, as the format allows.
  bool vlq(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b;
      if (!byte(b)) return false;
      // Seven bits per byte, highest group first: 0x83 0x60 gives 3, then 3 * 128 + 96 = 480.
      value = (value << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    // A fourth byte that still has its top bit set is refused, which keeps values at or below
    // 0x0FFFFFFF.
    return false;
  }
  bool skip(std::size_t n) {
    if (n > left()) return false;
    p_ += n;
    return true;
  }
  const std::uint8_t* here() const { return p_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Program change and channel pressure carry one data byte, the other channel messages two. This
// holds for 0x80 to 0xEF; parseTrack refuses higher status bytes before it asks.
int dataBytesOf(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

struct TempoPoint {
  std::uint64_t tick;
  std::uint32_t microsPerQuarter;
};

struct RawEvent {
  std::uint64_t tick;
  std::int32_t track;
  std::uint64_t order;
  std::uint8_t bytes[3];
  std::uint8_t size;
};

// Appends one track's messages and tempo changes at absolute ticks. The caller passes the same
// lists, order counter and endTick for each track, so they accumulate over the file. After a
// failure the lists keep what was read up to then.
bool parseTrack(Cursor track, std::int32_t index, std::uint64_t& order,
                std::vector<RawEvent>& events, std::vector<TempoPoint>& tempos,
                std::uint64_t& endTick, std::vector<std::string>& warnings, std::string& error) {
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  char where[64];
  while (!track.done()) {
    // Made before the delta time is read, so an error names the tick of the event before the
    // damaged one.
    std::snprintf(where, sizeof(where), "track %d, tick %llu", index,
                  static_cast<unsigned long long>(tick));
    std::uint32_t delta;
    if (!track.vlq(delta)) {
      error = std::string("bad delta time in ") + where;
      return false;
    }
    // The sum is 64 bits wide because 17 deltas of the largest size would already overflow 32.
    tick += delta;
    std::uint8_t first;
    // The byte is only looked at, not taken: under running status it is the first data byte and
    // must still be there for the loop below.
    if (!track.peek(first)) {
      error = std::string("track ends inside an event in ") + where;
      return false;
    }
    if (first == 0xFF) {
      track.byte(first);
      std::uint8_t type;
      std::uint32_t length;
      // Checking the length here is what allows the three tempo bytes to be read directly and the
      // skip further down to go unchecked.
      if (!track.byte(type) || !track.vlq(length) || length > track.left()) {
        error = std::string("meta event runs past its track in ") + where;
        return false;
      }
      if (type == 0x51 && length == 3) {
        const std::uint8_t* p = track.here();
        // A 24-bit big-endian number: 07 A1 20 is 500000 microseconds per quarter, or 120 BPM.
        const std::uint32_t micros = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        // A quarter note of no time would put every later event at the
        // same instant; the tempo before it stays instead.
        if (micros > 0)
          tempos.push_back({tick, micros});
        else
          warnings.push_back("a tempo of 0 in track " + std::to_string(index) + ", tick " +
                             std::to_string(tick) + " is ignored; the tempo before it stays");
      }
      track.skip(length);
      // A meta event ends running status, as a system-exclusive one does below, so the next
      // channel message must bring its own status byte.
      running = 0;
      if (type == 0x2F) break;  // end of track: what follows is not played
      continue;
    }
    if (first == 0xF0 || first == 0xF7) {
      track.byte(first);
      std::uint32_t length;
      if (!track.vlq(length) || !track.skip(length)) {
        error = std::string("system-exclusive event runs past its track in ") + where;
        return false;
      }
      running = 0;
      continue;
    }
    // Without a new status byte the last one applies again: 90 3C 64, a delta of 00, then 3E 64
    // gives two messages that both begin with 0x90.
    std::uint8_t status = running;
    if (first & 0x80) {
      track.byte(status);
      if (status >= 0xF0) {
        // System common and real-time bytes have no place in a file.
        error = std::string("unexpected status byte in ") + where;
        return false;
      }
      running = status;
    } else if (status == 0) {
      error = std::string("data byte without a status (no running status) in ") + where;
      return false;
    }
    RawEvent e{tick, index, order++, {status, 0, 0}, 1};
    for (int i = 0; i < dataBytesOf(status); ++i) {
      std::uint8_t b;
      // A set top bit means that a new status begins where data was due, so the message is refused
      // rather than filled with a wrong value.
      if (!track.byte(b) || (b & 0x80)) {
        error = std::string("channel message cut short in ") + where;
        return false;
      }
      e.bytes[e.size++] = b;
    }
    events.push_back(e);
  }
  // The tick of the end-of-track event counts too, so silence after the last note is part of the
  // length. The longest track decides.
  endTick = std::max(endTick, tick);
  return true;
}

}  // namespace

// Works in stages: header, chunks, a merge by tick, then ticks to seconds. The song is reset at
// the start and filled on the way, so after a false answer it may be partly filled.
bool parseMidi(const std::uint8_t* data, std::size_t size, MidiSong& song, std::string& error) {
  song = MidiSong{};
  // 14 bytes are the chunk's id and length plus the six header bytes, which covers the fixed
  // offsets read below.
  if (!data || size < 14 || be32(data) != 0x4D546864 /* MThd */) {
    error = "not a Standard MIDI File (no MThd header)";
    return false;
  }
  const std::uint32_t headerLength = be32(data + 4);
  // A header longer than six bytes is accepted and its extra bytes are stepped over. The
  // subtraction cannot wrap, as size is at least 14 here.
  if (headerLength < 6 || headerLength > size - 8) {
    error = "MThd header of a bad length";
    return false;
  }
  song.format = be16(data + 8);
  const int declaredTracks = be16(data + 10);
  song.division = be16(data + 12);
  if (song.format > 1) {
    error = "MIDI file format " + std::to_string(song.format) +
            " (independent songs per track) is not played; formats 0 and 1 are";
    return false;
  }
  // The tempo arithmetic divides by this value.
  if (song.division == 0) {
    error = "MIDI file with a division of 0 ticks";
    return false;
  }

  std::vector<RawEvent> raw;
  std::vector<TempoPoint> tempos;
  std::uint64_t order = 0;
  std::uint64_t endTick = 0;
  std::size_t at = 8 + headerLength;
  int tracks = 0;
  // Fewer than eight bytes left over at the end cannot form a chunk header and are ignored.
  while (at + 8 <= size) {
    const std::uint32_t id = be32(data + at);
    const std::uint32_t length = be32(data + at + 4);
    // Compared by subtraction, which cannot wrap because the loop condition holds, so a huge
    // length cannot overflow a sum. It also keeps the position from passing size.
    if (length > size - at - 8) {
      error = "chunk " + std::to_string(tracks) + " runs past the end of the file";
      return false;
    }
    if (id == 0x4D54726B /* MTrk */) {
      if (!parseTrack(Cursor(data + at + 8, length), tracks, order, raw, tempos, endTick,
                      song.warnings, error))
        return false;
      ++tracks;
    }  // other chunk types are skipped, as the format asks
    at += 8 + length;
  }
  if (tracks == 0) {
    error = "MIDI file without a track";
    return false;
  }
  (void)declaredTracks;
  song.trackCount = tracks;

  // Stability matters: events at the same tick stay in the order read, track 0 before track 1. The
  // tempo sort below relies on it as well, for the last change at a tick to win.
  std::stable_sort(raw.begin(), raw.end(),
                   [](const RawEvent& a, const RawEvent& b) { return a.tick < b.tick; });
  // Tempo map: the last change at a tick wins; before the first, 120 BPM.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });
  song.tempoChanges = static_cast<int>(tempos.size());

  double secondsPerTick = 0.0;
  const bool smpte = (song.division & 0x8000) != 0;
  if (smpte) {
    // The high byte is the negated frame rate, the low byte the ticks per frame. 0xE728 means 25
    // frames of 40 ticks, so a tick lasts 1 ms; a rate of 29 is taken as 29.97. Tempo changes have
    // no effect on such files.
    const int fps = -static_cast<int>(static_cast<std::int8_t>(song.division >> 8));
    const int perFrame = song.division & 0xFF;
    const double rate = fps == 29 ? 29.97 : fps;
    if (fps <= 0 || perFrame == 0) {
      error = "MIDI file with a bad SMPTE division";
      return false;
    }
    secondsPerTick = 1.0 / (rate * perFrame);
  }
  // Keeps its place in the tempo map between calls, so a tick must not be lower than the one
  // before, or the unsigned subtraction wraps. With division 480 and a change to 1000000 at tick
  // 960, tick 1440 gives 1.0 s for the first segment plus 480 * 1000000 / 480e6 = 1.0 s, so 2.0 s.
  auto seconds = [&, t = std::size_t{0}, segmentTick = std::uint64_t{0}, segmentSeconds = 0.0,
                  micros = kDefaultTempo](std::uint64_t tick) mutable {
    if (smpte) return static_cast<double>(tick) * secondsPerTick;
    // Queries come in increasing tick order, so the map is walked once.
    while (t < tempos.size() && tempos[t].tick <= tick) {
      segmentSeconds +=
          static_cast<double>(tempos[t].tick - segmentTick) * micros / (1e6 * song.division);
      segmentTick = tempos[t].tick;
      micros = tempos[t].microsPerQuarter;
      ++t;
    }
    return segmentSeconds +
           static_cast<double>(tick - segmentTick) * micros / (1e6 * song.division);
  };
  song.events.reserve(raw.size());
  for (const RawEvent& r : raw) {
    MidiFileEvent e{r.tick, seconds(r.tick), r.track, {r.bytes[0], r.bytes[1], r.bytes[2]}, r.size};
    song.events.push_back(e);
  }
  // endTick is no earlier than the last event's tick, so this final query keeps the rising order
  // the lambda needs.
  song.lengthSeconds = seconds(endTick);
  if (!song.events.empty())
    song.lengthSeconds = std::max(song.lengthSeconds, song.events.back().seconds);
  return true;
}

bool readMidiFile(const std::string& path, MidiSong& song, std::string& error) {
  int why = 0;
  std::FILE* file = openRegularFile(path.c_str(), &why);
  if (!file) {
    error = "cannot open " + path + ": " + inputFailureText(why);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
    // Checked after each block, so reading stops at most one 64 KiB block past the limit.
    if (bytes.size() > kMaxFileBytes) {
      std::fclose(file);
      error = path + " is larger than any MIDI song this tool plays (64 MB)";
      return false;
    }
  }
  std::fclose(file);
  if (!parseMidi(bytes.data(), bytes.size(), song, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

namespace {
// Groups are collected lowest first and written in reverse, with the top bit on all but the last:
// 480 becomes 0x83 0x60. Zero still gives one byte. A value above 0x0FFFFFFF takes five bytes,
// more than the reader accepts.
void putVlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value && n < 5);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
}  // namespace

// The tracks are taken by value, so sorting leaves the caller's lists alone. Format, track count
// and division are written as their low 16 bits, high byte first.
std::vector<std::uint8_t> buildMidi(int format, int division, std::vector<MidiWriteTrack> tracks) {
  std::vector<std::uint8_t> out;
  put32(out, 0x4D546864);
  put32(out, 6);
  out.push_back(static_cast<std::uint8_t>(format >> 8));
  out.push_back(static_cast<std::uint8_t>(format));
  out.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(tracks.size()));
  out.push_back(static_cast<std::uint8_t>(division >> 8));
  out.push_back(static_cast<std::uint8_t>(division));
  for (MidiWriteTrack& track : tracks) {
    std::stable_sort(
        track.begin(), track.end(),
        [](const MidiWriteEvent& a, const MidiWriteEvent& b) { return a.tick < b.tick; });
    std::vector<std::uint8_t> body;
    std::uint32_t tick = 0;
    for (const MidiWriteEvent& e : track) {
      // The sort above ensures that this unsigned difference never wraps.
      putVlq(body, e.tick - tick);
      tick = e.tick;
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // A delta of 0 puts the end of track at the tick of the last event.
    putVlq(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    put32(out, 0x4D54726B);
    // The chunk's length comes before its data, which is why the events are gathered in body
    // first.
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool writeMidiFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string* error) {
  AtomicFile file;
  // The chain stops at the first step that fails, so commit is reached only after the write has
  // succeeded.
  if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
  if (error) *error = file.errorText();
  return false;
}

// 120 BPM gives 500000 microseconds, bytes 07 A1 20; 140 BPM rounds to 428571. The value has 24
// bits, so bpm must be above about 3.58.
std::vector<std::uint8_t> tempoEvent(double bpm) {
  const auto micros = static_cast<std::uint32_t>(std::lround(60e6 / bpm));
  return {0xFF,
          0x51,
          0x03,
          static_cast<std::uint8_t>(micros >> 16),
          static_cast<std::uint8_t>(micros >> 8),
          static_cast<std::uint8_t>(micros)};
}

}  // namespace korval::tools
