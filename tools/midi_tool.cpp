// `korval midi`: writes the demo song and prints what a MIDI file holds, as
// `korval render` will play it.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/midi_file.h"
#include "tools/number_option.h"

namespace korval::tools {

namespace {

// The bar numbers in this text hold for the default of 16 bars. demoSong places its parts by
// quarters of the song, so with --bars 32 the bass enters at bar 9 and the riser at bar 24.
const char kUsage[] =
    "usage: korval midi demo OUT.mid [--bars N] [--tempo BPM]\n"
    "       korval midi show SONG.mid\n"
    "\n"
    "demo writes the song that scripts/demo.sh renders: a format 1 file with a tempo\n"
    "track and four parts on four channels, for the kit pads of the demo program:\n"
    "  60 drum loop, 61 drum break (last quarter), 62 bass (from bar 5),\n"
    "  63 keys (from bar 9), 64 pad chords (throughout), 65 riser (one shot, bar 12).\n";

constexpr int kDivision = 480;  // ticks per quarter note
// The ceiling also bounds the tick arithmetic: 1000 bars of 1920 ticks end at tick 1,920,000,
// which fits both the int product in bar() and its unsigned result.
constexpr NumberRange kBarsRange{1, 1000, true};
constexpr NumberRange kTempoRange{20, 400, false};

struct SongBuilder {
  explicit SongBuilder(int bars) : bars(bars) {}
  // Bars count from zero here, so bar(4) is tick 7680, the start of the fifth bar. A negative bar
  // would wrap to a huge tick.
  std::uint32_t bar(int b) const { return static_cast<std::uint32_t>(b * 4 * kDivision); }
  // The note sounds from bar `from` up to bar `to`, struck again every
  // `every` bars so that each loop starts on its downbeat.
  void part(MidiWriteTrack& track, int channel, int note, int velocity, int from, int to,
            int every) {
    for (int b = from; b < to; b += every) {
      // The last strike is cut at `to` when the span is no multiple of `every`: pads over 10 bars,
      // struck every 4, sound for bars 0-4, 4-8 and 8-10. An empty span adds nothing.
      const int end = b + every < to ? b + every : to;
      track.push_back({bar(b),
                       {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
                        static_cast<std::uint8_t>(velocity)}});
      // Off one tick early, so that the next strike never lands before it.
      track.push_back(
          {bar(end) - 1,
           {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0}});
    }
  }
  int bars;
};

std::vector<std::uint8_t> demoSong(int bars, double bpm) {
  SongBuilder s(bars);
  // Song-wide meta events sit at tick 0 in a track of their own. The 11 is the byte length of the
  // name and must change with it; in the time signature the denominator is a power of two, so 4, 2
  // means 4/4.
  MidiWriteTrack tempo{{0, tempoEvent(bpm)},
                       {0, {0xFF, 0x03, 11, 'K', 'O', 'R', 'V', 'A', 'L', ' ', 'd', 'e', 'm', 'o'}},
                       {0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}}};
  // At least one bar, so that short songs still work: with --bars 1 the drum loop's span is empty
  // and the break fills the only bar.
  const int q = bars / 4 > 0 ? bars / 4 : 1;  // a quarter of the song, in bars
  MidiWriteTrack drums, bass, keys, pads;
  s.part(drums, 9, 60, 110, 0, bars - q, 1);
  s.part(drums, 9, 61, 100, bars - q, bars, 2);
  s.part(bass, 1, 62, 105, q, bars, 2);
  s.part(keys, 2, 63, 90, 2 * q, bars, 1);
  s.part(pads, 3, 64, 80, 0, bars, 4);
  // Below four bars the riser is left out; with one bar its start would be -1. It is appended
  // after the chords, so pads is not in tick order when it reaches buildMidi.
  if (bars >= 4) s.part(pads, 3, 65, 100, bars - q - 1, bars - q, 1);
  return buildMidi(1, kDivision, {tempo, drums, bass, keys, pads});
}

int show(const std::string& path) {
  MidiSong song;
  std::string error;
  if (!readMidiFile(path, song, error)) {
    std::fprintf(stderr, "korval midi: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& warning : song.warnings)
    std::fprintf(stderr, "korval midi: warning: %s: %s\n", path.c_str(), warning.c_str());
  std::printf("%s: format %d, %d track%s, division %d, %zu events, %d tempo change%s, %.3f s\n",
              path.c_str(), song.format, song.trackCount, song.trackCount == 1 ? "" : "s",
              song.division, song.events.size(), song.tempoChanges,
              song.tempoChanges == 1 ? "" : "s", song.lengthSeconds);
  for (const MidiFileEvent& e : song.events) {
    std::printf("  %10.4f s  tick %8llu  track %2d  channel %2d  ", e.seconds,
                static_cast<unsigned long long>(e.tick), e.track, (e.bytes[0] & 0x0F) + 1);
    const int kind = e.bytes[0] & 0xF0;
    // By MIDI convention a note-on with velocity 0 releases the note, so it is listed as a note
    // off.
    if (kind == 0x90 && e.bytes[2] > 0)
      std::printf("note on  %3d velocity %d\n", e.bytes[1], e.bytes[2]);
    else if (kind == 0x90 || kind == 0x80)
      std::printf("note off %3d\n", e.bytes[1]);
    else if (kind == 0xB0)
      std::printf("controller %d = %d\n", e.bytes[1], e.bytes[2]);
    else
      std::printf("status %02X %02X %02X\n", e.bytes[0], e.bytes[1], e.bytes[2]);
  }
  return 0;
}

}  // namespace

int runMidi(int argc, char** argv) {
  const auto asksHelp = [&](int i) { return argc > i && asksForHelp(argv[i]); };
  if (asksHelp(1) || asksHelp(2)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string action = argv[1], file = argv[2];
  if (action == "show") return show(file);
  if (action != "demo") {
    std::fprintf(stderr, "korval midi: unknown action '%s'\n\n%s", action.c_str(), kUsage);
    return 2;
  }
  int bars = 16;
  double bpm = 120.0;
  // Options come in pairs, and the inner ++i consumes the value. Usage mistakes return 2, while a
  // file that cannot be read or written returns 1.
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "korval midi: %s needs a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    double number = 0;
    if (a == "--bars") {
      if (!readNumber(v, kBarsRange, number)) {
        std::fprintf(stderr, "korval midi: --bars takes %s, not '%s'\n",
                     describe(kBarsRange).c_str(), v);
        return 2;
      }
      bars = static_cast<int>(number);
    } else if (a == "--tempo") {
      if (!readNumber(v, kTempoRange, number)) {
        std::fprintf(stderr, "korval midi: --tempo takes %s BPM, not '%s'\n",
                     describe(kTempoRange).c_str(), v);
        return 2;
      }
      bpm = number;
    } else {
      std::fprintf(stderr, "korval midi: unknown option '%s'\n\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  std::string error;
  if (!writeMidiFile(file, demoSong(bars, bpm), &error)) {
    std::fprintf(stderr, "korval midi: %s\n", error.c_str());
    return 1;
  }
  // Four beats a bar at 60 / bpm seconds each: 16 bars at 120 BPM take 32.0 s.
  std::printf("wrote %s: %d bars at %g BPM (%.1f s)\n", file.c_str(), bars, bpm,
              bars * 4 * 60.0 / bpm);
  return 0;
}

}  // namespace korval::tools
