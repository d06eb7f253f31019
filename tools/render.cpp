// `korval render`: plays a MIDI song through the plug-in, loaded as a
// workstation loads it, and writes what comes out of its eight outputs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/program_files.h"
#include "tools/commands.h"
#include "tools/content_folder.h"
#include "tools/host_loader.h"
#include "tools/midi_file.h"
#include "tools/number_option.h"
#include "tools/plugin_path.h"
#include "tools/song_player.h"
#include "tools/wav_out.h"

namespace korval::tools {

namespace {

constexpr int kPairs = 4;
constexpr int kOutputs = 8;

const char kUsage[] =
    "usage: korval render --midi SONG.mid --out OUT.wav [--program P.fxp]\n"
    "                     [--rate 44100] [--block 512] [--outputs 8|mix] [--format float|24]\n"
    "                     [--tail SECONDS] [--max-length SECONDS] [--content FOLDER]\n"
    "                     [--plugin PATH] [--quiet]\n"
    "\n"
    "Loads the plug-in through its VST 2 entry point, resumes it, loads the program\n"
    "through the chunk call, plays every channel of a format 0 or 1 MIDI file and\n"
    "writes all eight outputs (or their stereo mix) as a 32-bit float or 24-bit WAV\n"
    "(RF64 when the audio passes the 4 GiB that a WAV can hold).\n"
    "A song longer than --max-length (default 3 hours) is refused before anything is\n"
    "written; the output file appears only once it is complete. A pipe or a device is\n"
    "written into, not replaced, once the file is complete; with --out /dev/stdout the\n"
    "report goes to standard error.\n"
    "--content FOLDER uses that library for this run only; the settings stay as they are.\n";

struct Options {
  std::string program, midi, out, plugin, content;
  double rate = 44100.0;
  int block = 512;
  bool mix = false;
  WavSampleFormat format = WavSampleFormat::kFloat32;
  double tail = 2.0;
  // A few bytes of MIDI can describe a song of centuries; a bound keeps a
  // mistaken file from filling the disk.
  double maxLength = 3 * 3600.0;
  bool quiet = false;
};

// Rate and block must be whole because they are cast to int later, and their upper bounds fit one.
// Tail and length may have a fraction.
constexpr NumberRange kRateRange{8000, 384000, true};
constexpr NumberRange kBlockRange{1, 65536, true};
constexpr NumberRange kTailRange{0, 600, false};
constexpr NumberRange kLengthRange{0, 1e7, false};

// Returns the exit code for a wrong command line, so that runRender can report and leave in one
// statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "korval render: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

// Compares device and inode instead of names, so /dev/stdout matches, and so does a file that the
// shell has redirected standard output into. When either stat fails the answer is false.
bool sameFileAsStandardOutput(const std::string& path) {
  struct stat out {
  }, target{};
  return ::fstat(1, &out) == 0 && ::stat(path.c_str(), &target) == 0 &&
         out.st_dev == target.st_dev && out.st_ino == target.st_ino;
}

// Full scale, 1.0, gives 0 dB and 0.5 about -6.0 dB. Zero has no logarithm and gives minus
// infinity, which silent pairs print.
double decibels(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -INFINITY; }

// Draws on standard error, apart from audio or a report on standard output. show is called after
// each block with the frames done so far, and finish once to end the line.
class Progress {
 public:
  // A total of 0 is raised to 1, so that show does not divide by zero for an empty song.
  Progress(std::int64_t total, bool quiet)
      : total_(std::max<std::int64_t>(total, 1)), quiet_(quiet), tty_(::isatty(2) == 1) {}
  void show(std::int64_t done, double seconds) {
    if (quiet_) return;
    const int width = 40;
    // The product is taken before the division, in 64 bits: half of the total gives 20 of the 40
    // marks, where dividing first would give 0.
    const int filled = static_cast<int>(width * done / total_);
    if (tty_) {
      const int percent = static_cast<int>(100 * done / total_);
      // The line is redrawn only when the whole percent changes, so small blocks do not flood the
      // terminal.
      if (percent == lastPercent_) return;
      lastPercent_ = percent;
      // The carriage return goes back over the old line; the precision cuts the row of marks to
      // filled, and the width pads it so that the bracket stays in place.
      std::fprintf(stderr, "\rrendering [%-*.*s] %3d%% %7.1f s", width, filled,
                   "########################################", percent, seconds);
    } else {
      // A log gets one growing line instead of a screen of redraws.
      if (lastFilled_ < 0) std::fprintf(stderr, "rendering [");
      while (lastFilled_ < filled - 1) {
        std::fputc('#', stderr);
        ++lastFilled_;
      }
      if (lastFilled_ < 0) lastFilled_ = 0;
    }
    std::fflush(stderr);
  }
  void finish() {
    if (quiet_) return;
    std::fputs(tty_ ? "\n" : "]\n", stderr);
  }

 private:
  std::int64_t total_;
  bool quiet_, tty_;
  int lastPercent_ = -1;
  int lastFilled_ = -1;
};

}  // namespace

// Checks the options, song, program and library before it loads the plug-in, and opens the output
// only after that, so the cheap refusals come first. playSong then drives the plug-in block by
// block, and the callback given to it measures, interleaves and writes. Returns 2 for a wrong
// command line, 1 for a failure, values that are not finite included, and otherwise 0.
int runRender(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option; null
    // when the option stands last.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    const char* v = nullptr;
    double number = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--program" || a == "--midi" || a == "--out" || a == "--plugin" ||
               a == "--content" || a == "--outputs" || a == "--format" || a == "--rate" ||
               a == "--block" || a == "--tail" || a == "--max-length") {
      if (!(v = value(a.c_str()))) return usageError(a + " needs a value");
      if (a == "--program")
        o.program = v;
      else if (a == "--midi")
        o.midi = v;
      else if (a == "--out")
        o.out = v;
      else if (a == "--plugin")
        o.plugin = v;
      else if (a == "--content")
        o.content = v;
      else if (a == "--outputs") {
        if (std::strcmp(v, "8") == 0)
          o.mix = false;
        else if (std::strcmp(v, "mix") == 0)
          o.mix = true;
        else
          return usageError("--outputs takes 8 or mix");
      } else if (a == "--format") {
        if (std::strcmp(v, "float") == 0 || std::strcmp(v, "32") == 0)
          o.format = WavSampleFormat::kFloat32;
        else if (std::strcmp(v, "24") == 0)
          o.format = WavSampleFormat::kPcm24;
        else
          return usageError("--format takes float or 24");
      } else if (a == "--rate") {
        if (!readNumber(v, kRateRange, number))
          return usageError("--rate takes a whole number of Hz from 8000 to 384000, not '" +
                            std::string(v) + "'");
        o.rate = number;
      } else if (a == "--block") {
        if (!readNumber(v, kBlockRange, number))
          return usageError("--block takes a frame count from 1 to 65536, not '" + std::string(v) +
                            "'");
        o.block = static_cast<int>(number);
      } else if (a == "--tail") {
        if (!readNumber(v, kTailRange, number))
          return usageError("--tail takes seconds from 0 to 600, not '" + std::string(v) + "'");
        o.tail = number;
      } else if (a == "--max-length") {
        // The range lets 0 through, so zero is refused by the second test.
        if (!readNumber(v, kLengthRange, number) || !(number > 0))
          return usageError("--max-length takes seconds above 0, at most 10000000, not '" +
                            std::string(v) + "'");
        o.maxLength = number;
      }
    } else {
      return usageError("unknown argument '" + a + "'");
    }
  }
  if (o.midi.empty() || o.out.empty()) return usageError("--midi and --out are needed");
  if (o.plugin.empty()) o.plugin = defaultPluginPath();

  MidiSong song;
  std::string error;
  if (!readMidiFile(o.midi, song, error)) {
    std::fprintf(stderr, "korval render: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& warning : song.warnings)
    std::fprintf(stderr, "korval render: warning: %s: %s\n", o.midi.c_str(), warning.c_str());
  const double renderSeconds = song.lengthSeconds + o.tail;
  // The tail counts too: with the default bound of 10800 s and a tail of 2 s, a song of 10799 s is
  // refused. The test stands before the frame count and the schedule are made, and its negated
  // form also refuses a NaN.
  if (!(renderSeconds <= o.maxLength)) {
    std::fprintf(stderr,
                 "korval render: %s lasts %.6g s with its tail, longer than --max-length %g s; "
                 "nothing was written\n",
                 o.midi.c_str(), renderSeconds, o.maxLength);
    return 1;
  }

  program_file::Body body{};
  if (!o.program.empty()) {
    // The plug-in keeps the rest of its current program after a short
    // body; a render from a cut file would play a program nobody made.
    const program_file::ReadStatus status = program_file::read(o.program.c_str(), body);
    const std::string refused = program_file::refusal(o.program.c_str(), status, body);
    if (!refused.empty()) {
      std::fprintf(stderr, "korval render: %s; nothing was written\n", refused.c_str());
      return 1;
    }
  }

  ContentFolderOverride override;
  // Has to be in force before the setting is read below and before the plug-in is loaded. It is
  // declared before host, so it is also destroyed after it.
  if (!o.content.empty() && !override.apply(o.content, error)) {
    std::fprintf(stderr, "korval render: %s\n", error.c_str());
    return 1;
  }
  const std::string folder = contentFolderSetting();
  // A file there that is no library (a file of zeros) would play as
  // silence: refused like a missing one.
  if (folder.empty() || !libraryOpensIn(folder)) {
    std::fprintf(
        stderr,
        "korval render: no content library at %s (missing, or not a content file)\n"
        "  (use --content FOLDER, or run scripts/demo.sh to make and install the demo library)\n",
        folder.empty() ? "(the ContentPath setting is not set)" : contentFilePath(folder).c_str());
    return 1;
  }

  PluginHost host;
  // A command line has nobody to answer a file dialog: the host offers its
  // own selector and cancels it, so the plug-in never waits on a window.
  host.canDoAnswer = [](const char* what) { return std::strcmp(what, "openFileSelector") == 0; };
  host.fileSelector = [](vst2::VstFileSelect*) { return false; };
  // Both answers are set before this call, so they are in place should the plug-in ask while it
  // loads.
  if (!host.load(o.plugin)) {
    std::fprintf(stderr, "korval render: %s\n", host.error().c_str());
    return 1;
  }
  vst2::AEffect* effect = host.effect();
  // The callback, the peaks and the pin names below index exactly kOutputs outputs, so another
  // count cannot go on.
  if (effect->numOutputs != kOutputs) {
    std::fprintf(stderr, "korval render: %s has %d outputs, not 8\n", o.plugin.c_str(),
                 effect->numOutputs);
    return 1;
  }
  // By VST 2 convention the rate and the block size are set while the effect is suspended, so
  // resume follows them. The program is loaded after it.
  host.open();
  host.setSampleRate(static_cast<float>(o.rate));
  host.setBlockSize(o.block);
  host.resume();
  // Index 1 marks the chunk as a single program, not a bank. The name is read afterwards, so the
  // report shows the program that plays.
  if (!o.program.empty()) host.dispatch(vst2::effSetChunk, 1, body.size, body.bytes);
  const std::string programName = host.stringOf(vst2::effGetProgramName, 0, 64);

  const int rate = static_cast<int>(o.rate);
  // The length is fixed before playing, tail included, because the schedule, the choice of
  // container and the progress line need it.
  const std::int64_t totalFrames = songFrames(song, rate, o.tail);
  const std::vector<TimedMidi> timed = scheduleSong(song, rate, totalFrames);
  // These counts serve the report only and are taken from the schedule, not from the plug-in. They
  // follow keys, so a sample that rings on after its note-off is no longer counted.
  int padNotes = 0, held = 0, mostHeld = 0, notesOutside = 0;
  std::vector<int> heldPerNote(128, 0);
  for (const TimedMidi& t : timed) {
    // The low four bits are the channel and are dropped: 0x93 counts as 0x90, so a key held on two
    // channels is held twice under one note.
    const int kind = t.message.bytes[0] & 0xF0;
    const int note = t.message.bytes[1];
    // A note-on with velocity 0 is a note-off in MIDI, so it goes to the last branch.
    if (kind == 0x90 && t.message.bytes[2] > 0) {
      if (note >= 36 && note <= 83) {
        ++padNotes;
        ++heldPerNote[static_cast<std::size_t>(note)];
        mostHeld = std::max(mostHeld, ++held);
      } else {
        ++notesOutside;
      }
    } else if ((kind == 0x80 || kind == 0x90) && heldPerNote[static_cast<std::size_t>(note)] > 0) {
      // Reached only when this key is counted as held, so neither count can fall below zero; stray
      // note-offs and those outside the pads are passed over.
      --heldPerNote[static_cast<std::size_t>(note)];
      --held;
    }
  }

  const int channels = o.mix ? 2 : kOutputs;
  // The size is known in advance, so the header type can be chosen before the first sample. Eight
  // float channels take 32 bytes a frame and reach 4 GiB after 134217728 frames, about 50 minutes
  // at 44100 Hz.
  const WavContainer container = containerFor(totalFrames, channels, o.format);
  WavWriter wav;
  if (!wav.open(o.out, channels, rate, o.format, container)) {
    std::fprintf(stderr, "korval render: %s\n", wav.error().c_str());
    return 1;
  }

  // Sized for a full block, 512 * 8 = 4096 floats by default, and reused; a shorter block fills
  // only its front.
  std::vector<float> interleaved(static_cast<std::size_t>(o.block) *
                                 static_cast<std::size_t>(channels));
  double peak[kPairs] = {}, squares[kPairs] = {};
  std::int64_t nonFinite = 0;
  std::int64_t position = 0;
  Progress progress(totalFrames, o.quiet);
  const auto started = std::chrono::steady_clock::now();
  // The callback receives the frames of the block just rendered; false from it reports a failed
  // write and ends in the error below.
  const bool written = playSong(host, timed, totalFrames, o.block, [&](int frames) {
    const auto& out = host.outputs();
    for (int f = 0; f < frames; ++f) {
      // Even outputs go left and odd ones right, added without scaling: four pairs at 0.5 each
      // give 2.0.
      float mixed[2] = {0.0f, 0.0f};
      for (int c = 0; c < kOutputs; ++c) {
        const float v = out[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
        if (!std::isfinite(v)) ++nonFinite;
        const double a = std::fabs(static_cast<double>(v));
        // Outputs 0 and 1 are pair 0, 6 and 7 pair 3. The levels are taken from the outputs
        // themselves, so they are the same with and without the mix. A NaN does not replace the
        // peak, as it compares false.
        peak[c / 2] = std::max(peak[c / 2], a);
        squares[c / 2] += a * a;
        if (o.mix)
          mixed[c % 2] += v;
        else
          interleaved[static_cast<std::size_t>(f * channels + c)] = v;
      }
      if (o.mix) {
        interleaved[static_cast<std::size_t>(f * 2)] = mixed[0];
        interleaved[static_cast<std::size_t>(f * 2 + 1)] = mixed[1];
      }
    }
    if (!wav.write(interleaved.data(), frames)) return false;
    position += frames;
    progress.show(position, static_cast<double>(position) / rate);
    return true;
  });
  // The message starts with a line break because the progress line is still open.
  if (!written) {
    std::fprintf(stderr, "\nkorval render: %s\n", wav.error().c_str());
    return 1;
  }
  progress.finish();
  // Taken before suspend and unload, so the time covers playing and writing only.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  host.suspend();
  // The labels have to be fetched while the plug-in is still loaded. strnlen stops at the field's
  // end, should a label have no zero.
  std::string pins[kOutputs];
  for (int c = 0; c < kOutputs; ++c) {
    vst2::VstPinProperties pin{};
    if (host.dispatch(vst2::effGetOutputProperties, c, 0, &pin))
      pins[c] = std::string(pin.label, strnlen(pin.label, sizeof(pin.label)));
  }
  host.unload();
  // The file is complete only after close, so a failure here has to be caught before the report
  // says what was written.
  if (!wav.close()) {
    std::fprintf(stderr, "korval render: %s\n", wav.error().c_str());
    return 1;
  }

  // A WAV sent to standard output (--out /dev/stdout) must not have the
  // report after it: the report goes to standard error then.
  std::FILE* report = sameFileAsStandardOutput(o.out) ? stderr : stdout;
  const double seconds = static_cast<double>(totalFrames) / rate;
  std::fprintf(report, "%s: %s, %d channels (%s), %d Hz, %s, %.2f s (%lld frames)\n", o.out.c_str(),
               container == WavContainer::kRf64 ? "RF64" : "WAV", channels,
               o.mix ? "stereo mix of the four pairs" : "four stereo pairs", rate,
               o.format == WavSampleFormat::kFloat32 ? "32-bit float" : "24-bit", seconds,
               static_cast<long long>(totalFrames));
  std::fprintf(report,
               "program \"%s\", song %s: format %d, %d track%s, %zu events, %d tempo change%s\n",
               programName.c_str(), o.midi.c_str(), song.format, song.trackCount,
               song.trackCount == 1 ? "" : "s", song.events.size(), song.tempoChanges,
               song.tempoChanges == 1 ? "" : "s");
  for (int p = 0; p < kPairs; ++p) {
    // A pair sums the squares of two outputs, hence 2 * totalFrames values. The lower bound of 1
    // keeps an empty song from dividing by zero.
    const double rms =
        std::sqrt(squares[p] / std::max<double>(1.0, 2.0 * static_cast<double>(totalFrames)));
    std::fprintf(report,
                 "  outputs %d+%d (%s/%s): peak %.4f (%6.1f dBFS), RMS %.4f (%6.1f dBFS)%s\n",
                 2 * p + 1, 2 * p + 2, pins[2 * p].c_str(), pins[2 * p + 1].c_str(), peak[p],
                 decibels(peak[p]), rms, decibels(rms), peak[p] > 0.0 ? "" : "  silent");
  }
  std::fprintf(report, "voices: %d notes on pads (36..83), at most %d sounding keys at once%s\n",
               padNotes, mostHeld,
               notesOutside
                   ? (", " + std::to_string(notesOutside) + " notes outside the pads").c_str()
                   : "");
  std::fprintf(report, "rendered in %.2f s (%.0fx real time), block %d\n", elapsed,
               elapsed > 0 ? seconds / elapsed : 0.0, o.block);
  // Checked last, so the file is already closed and the report printed when the exit code turns to
  // 1.
  if (nonFinite > 0) {
    std::fprintf(stderr, "korval render: %lld output values were not finite\n",
                 static_cast<long long>(nonFinite));
    return 1;
  }
  return 0;
}

}  // namespace korval::tools
