// `korval program`: makes, edits and prints .fxp programs without the
// editor. The record is built by the instrument's own parts (linked in,
// never playing, so no sample is loaded or prepared): a fresh instrument
// gives the default program, the pad operations give a pad its sample with
// the sample's own tempo and the parameter defaults, and the program-file
// writer writes the file exactly as the editor's Save button does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/pad_assignment.h"
#include "content/sample_cache.h"
#include "content/sample_prepare.h"
#include "instrument/instrument.h"
#include "instrument/program_files.h"
#include "program/parameter_table.h"
#include "tools/commands.h"
#include "tools/content_folder.h"
#include "tools/number_option.h"

namespace korval::tools {

namespace {

const char kUsage[] =
    "usage: korval program new OUT.fxp [--name NAME] [EDITS] [--content FOLDER]\n"
    "       korval program edit P.fxp [--out OUT.fxp] [EDITS] [--content FOLDER]\n"
    "       korval program show P.fxp [--content FOLDER]\n"
    "\n"
    "EDITS (NOTE is a pad's MIDI note, 36..83; kit pads are 60..83):\n"
    "  --pad NOTE=Category/Subcategory/Sample   assign a library sample by its names\n"
    "                                           (or numbers from 1); NOTE=none clears\n"
    "  --set NOTE:Parameter=VALUE   e.g. --set 60:Volume=0.7 (names as in the host:\n"
    "        Start End Attack Volume Release PlaybackMode Reverse FilterActive\n"
    "        FilterType FilterSlope Cutoff Resonance Lock Quantize Output;\n"
    "        Output takes the pair as the editor shows it, 1+2 .. 7+8, or its entry 0..3)\n"
    "  --tempo NOTE=BPM  --semitones NOTE=N  --fine NOTE=CENTS  --formants NOTE=0|1\n"
    "  --mode NOTE=1|3   preparation of the pad's sample (tempo and transposition)\n"
    "Pads are assigned first, then the other edits run in the order given.\n";

// The stretcher shortens a sample at most tenfold and shifts its pitch
// two octaves either way.
constexpr double kLeastTimeRatio = 0.1;
constexpr double kMostSemitones = 24.0;

// Pads are named without any voice playing or any frame prepared.
class Silent final : public VoiceStopper, public PreparationObserver {
 public:
  void stopVoicesOf(const SampleEntry&) noexcept override {}
  void stopHeldVoicesOfPad(std::int32_t) noexcept override {}
  void preparing(bool) override {}
};

// Folds only ASCII A to Z, whatever the locale. The lengths are compared first, so "Vol" does not
// match "Volume" and a[i] stays inside its string.
bool sameName(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The numbers of the edits, read as every option's are; each edit checks
// its own range afterwards, to say what it takes.
bool parseInt(const std::string& text, long& value) {
  // Bounds of 1e9 either way fit even a 32-bit long, so the cast cannot overflow. A refused text
  // leaves value untouched.
  double number = 0;
  if (!readNumber(text, {-1e9, 1e9, true}, number)) return false;
  value = static_cast<long>(number);
  return true;
}

bool parseFloat(const std::string& text, float& value) {
  // 1e30 lies below the largest float, about 3.4e38, so the narrowing cannot overflow.
  double number = 0;
  if (!readNumber(text, {-1e30, 1e30, false}, number)) return false;
  value = static_cast<float>(number);
  return true;
}

// The entry of an output pair named as the editor shows it ("3+4"), or -1.
int outputPairEntry(const std::string& text) {
  // The index of the matching text is the value the Output parameter stores: 3+4, the second pair,
  // gives 1.
  for (std::size_t k = 0; k < std::size(parameter_texts::kOutputPairs); ++k)
    if (text == parameter_texts::kOutputPairs[k]) return static_cast<int>(k);
  return -1;
}

// One option with its value, kept as text until ProgramTool::apply reads it, so that pad
// assignments can run ahead of edits typed before them.
struct Edit {
  std::string option, argument;
};

// Holds one program record in memory, and writes it to disk only in save. Most edits go straight
// into the record, sample assignments go through PadOperations, and the library is opened when
// first needed. A file has to be loaded before edits are applied, since loadFile overwrites the
// record from its start.
class ProgramTool {
 public:
  ProgramTool() {
    // The fresh instrument lives only as long as the constructor; its state is copied, so record_
    // is a complete default program even when no file is loaded.
    const Instrument fresh;
    record_ = fresh.state();
  }

  ProgramData& record() { return record_; }

  // Opens the library of the --content folder or of the settings; answers
  // false (with error) when it cannot be opened.
  bool openLibrary(std::string& error) {
    // Once the library is open, assign and tempoStretchable can ask again without reopening it.
    // After a failure the flag stays false and the next call tries again.
    if (libraryOpen_) return true;
    const std::string folder = contentFolderSetting();
    if (folder.empty()) {
      error = "no content library: give --content FOLDER (the ContentPath setting is not set)";
      return false;
    }
    library_.setFolder(folder.c_str());
    if (!library_.open(0)) {
      error = "cannot open the content library " + contentFilePath(folder);
      return false;
    }
    libraryOpen_ = true;
    return true;
  }
  bool libraryOpen() const { return libraryOpen_; }
  const ContentLibrary& library() const { return library_; }

  // A body shorter than the record is refused (an edit would save a
  // program nobody made) unless cutAllowed, for showing what is there.
  bool loadFile(const std::string& path, bool cutAllowed, std::string& error) {
    program_file::Body body{};
    const program_file::ReadStatus status = program_file::read(path.c_str(), body);
    // The text is fetched before the status is tested, because a file that was read but is cut
    // short needs it too: as the error for an edit, as the warning for show.
    error = program_file::refusal(path.c_str(), status, body);
    if (status != program_file::ReadStatus::kRead) return false;
    if (!program_file::whole(body)) {
      if (!cutAllowed) return false;
      std::fprintf(stderr, "korval program: warning: %s\n", error.c_str());
    }
    // Only body.size bytes are replaced, so after a cut body the rest of the record keeps the
    // constructor's defaults; bodySize_ lets show say so.
    std::memcpy(&record_, body.bytes, static_cast<std::size_t>(body.size));
    bodySize_ = body.size;
    return true;
  }
  std::int32_t bodySize() const { return bodySize_; }

  bool save(const std::string& path, std::string& written) {
    char target[program_file::kPathWithEndingCapacity];
    // The name with its ending is worked out here for the caller's message. If it does not fit,
    // written is left as it was, and runProgramTool then names the path as typed.
    if (!program_file::withProgramEnding(path.c_str(), target, sizeof(target))) return false;
    written = target;
    return program_file::save(path.c_str(), record_);
  }

  void setName(const std::string& name) {
    // As the host's program name: at most 23 characters and a zero.
    const std::size_t n = strnlen(name.c_str(), sizeof(record_.name) - 1);
    // n is at most one less than the field, so the zero at index n still lies inside it.
    std::memcpy(record_.name, name.c_str(), n);
    record_.name[n] = 0;
  }

  // Applies one edit to the record. --set has a form of its own; the other options share
  // NOTE=VALUE and are told apart once the pad is known. Values are checked before they are
  // stored, so a refused edit leaves its reason in error and the record as it was.
  bool apply(const Edit& e, std::string& error) {
    const std::string& a = e.argument;
    if (e.option == "--set") {
      // In 60:Volume=0.7 the colon is at 2 and the equals sign at 9: the pad is "60", the name is
      // the 9 - 2 - 1 = 6 characters "Volume", and the value is "0.7".
      const std::size_t colon = a.find(':'), equals = a.find('=');
      if (colon == std::string::npos || equals == std::string::npos || equals < colon)
        return fail(error, e, "takes NOTE:Parameter=VALUE");
      int pad;
      if (!padOf(a.substr(0, colon), pad, error)) return false;
      const std::string name = a.substr(colon + 1, equals - colon - 1);
      int parameter = -1;
      // Full and short names both count, in either case of letters. The loop runs on after a
      // match, so the last matching row is the one used.
      for (int p = 0; p < kSlotParameterCount; ++p)
        if (sameName(kParameterTable[p].name, name) || sameName(kParameterTable[p].shortName, name))
          parameter = p;
      if (parameter < 0) return fail(error, e, "names no parameter '" + name + "'");
      float value;
      const std::string text = a.substr(equals + 1);
      // Looked up for each parameter but used only for Output; elsewhere the text has to be a
      // plain number.
      const int pair = outputPairEntry(text);
      if (parameter == Output && pair >= 0)
        value = static_cast<float>(pair);
      else if (!parseFloat(text, value))
        return fail(error, e, "needs a number after '='");
      const ParameterRow& row = kParameterTable[parameter];
      // The negated test also refuses a NaN, for which both comparisons are false.
      if (!(value >= 0.0f && value <= row.highestWritten())) {
        char range[96];
        std::snprintf(range, sizeof(range), "%s takes %g..%g%s", row.name, 0.0,
                      static_cast<double>(row.highestWritten()),
                      parameter == Output ? " (the outputs 1+2 .. 7+8), or the pair itself" : "");
        return fail(error, e, range);
      }
      record().parameters[parameterIndex(pad, static_cast<SlotParameter>(parameter))] = value;
      return true;
    }
    // The first equals sign splits the argument, so a sample name after it may contain another
    // one.
    const std::size_t equals = a.find('=');
    if (equals == std::string::npos) return fail(error, e, "takes NOTE=VALUE");
    int pad;
    if (!padOf(a.substr(0, equals), pad, error)) return false;
    const std::string value = a.substr(equals + 1);
    PadSource& source = record().pads[pad];
    // A pad's value is a path, not a number, so it leaves before the parsing below.
    if (e.option == "--pad") return assign(pad, value, e, error);
    if (e.option == "--tempo") {
      float bpm;
      if (!parseFloat(value, bpm) || !(bpm > 0.0f))
        return fail(error, e, "needs a tempo above 0, as a plain decimal number");
      // Runs before the tempo is stored. As runProgramTool applies the --pad edits first, the
      // check sees the pad's newly assigned sample.
      if (!tempoStretchable(pad, bpm, e, error)) return false;
      source.tempo = bpm;
      return true;
    }
    // The options left here take whole numbers, so one parse serves them. runProgramTool lets no
    // other option through, which is why the chain has no final else.
    long number;
    if (!parseInt(value, number)) return fail(error, e, "needs a whole number");
    if (e.option == "--semitones") {
      // The sum of semitones and cents is bounded: with fine at 50, 24 semitones make 24.5 and are
      // refused, while 23 make 23.5 and pass. The check uses the fine value of this moment, so the
      // order of --semitones and --fine can matter.
      if (number < -kMostSemitones || number > kMostSemitones ||
          std::fabs(number + source.fine * 0.01) > kMostSemitones)
        return fail(error, e, "takes -24..24 semitones, the fine tuning included");
      source.semitones = static_cast<std::int32_t>(number);
    } else if (e.option == "--fine") {
      // The same sum seen from the other side: at 24 semitones, 1 cent makes 24.01 and is refused,
      // while -100 cents make 23 and pass.
      if (number < -100 || number > 100 ||
          std::fabs(source.semitones + number * 0.01) > kMostSemitones)
        return fail(error, e, "takes -100..100 cents, within -24..24 semitones in all");
      source.fine = static_cast<std::int32_t>(number);
    } else if (e.option == "--formants") {
      if (number != 0 && number != 1) return fail(error, e, "takes 0 or 1");
      source.formants = static_cast<std::uint8_t>(number);
    } else if (e.option == "--mode") {
      if (number != 1 && number != 3) return fail(error, e, "takes 1 (standard) or 3 (multi-band)");
      source.stretchMode = static_cast<std::int32_t>(number);
    }
    return true;
  }

  // Falls back step by step: names with numbers, numbers with a remark when the library lacks the
  // sample, numbers alone without a library. The numbers count from 0 as stored, so [0,1,4] is
  // what --pad takes as 1/2/5.
  std::string sampleName(const SampleRef& ref) const {
    if (ref.category == kNoSample) return "(none)";
    char numbers[32];
    std::snprintf(numbers, sizeof(numbers), "[%d,%d,%d]", ref.category, ref.subcategory,
                  ref.sample);
    if (!libraryOpen_) return numbers;
    const SampleRecord* sample = library().find(ref);
    if (!sample) return std::string(numbers) + " (not in the library)";
    // Relies on find: a sample it returns has a category and a subcategory, so their pointers are
    // not tested again.
    return std::string(library().category(ref.category)->name) + "/" +
           library().subcategory(ref.category, ref.subcategory)->name + "/" + sample->name + " " +
           numbers;
  }

 private:
  // Returns false so that a caller can set the message and refuse in one statement.
  static bool fail(std::string& error, const Edit& e, const std::string& why) {
    error = e.option + " " + e.argument + ": " + why;
    return false;
  }

  // The stretcher prepares the pad's sample at bpm: the sample may become
  // at most ten times shorter, and no longer than the longest prepared
  // sample. A pad without a sample takes any tempo above 0.
  bool tempoStretchable(int pad, float bpm, const Edit& e, std::string& error) {
    const SampleRef& ref = record().pads[pad].sampleRef;
    if (ref.category == kNoSample) return true;
    // Reached only for a pad with a sample, so --tempo on an empty pad needs no library.
    if (!openLibrary(error))
      return fail(error, e, "the tempo is checked against the sample: " + error);
    const SampleRecord* sample = library().find(ref);
    // Without a known tempo and length there is nothing to work the bounds out from, and the tempo
    // is accepted.
    if (!sample || !(sample->tempo > 0.0f) || sample->length < 1) return true;
    const double own = sample->tempo;
    // A sample recorded at 120 BPM may go up to 120 / 0.1 = 1200 BPM. Its prepared length is
    // length * own / bpm; setting that to kMaxPreparedFrames gives slowest, so a sample half as
    // long as the limit may go down to 60 BPM.
    const double fastest = own / kLeastTimeRatio;
    const double slowest = own * sample->length / kMaxPreparedFrames;
    if (bpm >= slowest && bpm <= fastest) return true;
    char text[160];
    std::snprintf(text, sizeof(text),
                  "is outside the stretcher's range for %.24s (recorded at %g BPM): %.2f..%.2f BPM",
                  sample->name, own, slowest, fastest);
    return fail(error, e, text);
  }

  static bool padOf(const std::string& text, int& pad, std::string& error) {
    long note;
    // Pads count from the lowest note: with the first at 36, note 60 is pad 24. The range is
    // tested while the note is still a long, before it is narrowed to int.
    if (!parseInt(text, note) || note < kFirstPadNote || note >= kFirstPadNote + kPadCount) {
      error = "'" + text + "' is not a pad's note (36..83)";
      return false;
    }
    pad = static_cast<int>(note) - kFirstPadNote;
    return true;
  }

  // Resolves the path one level at a time, because the choice at one level decides which names and
  // how many the next one has. A failed level lists the names it does have. The pad changes only
  // after the three levels have matched.
  bool assign(int pad, const std::string& path, const Edit& e, std::string& error) {
    if (path == "none") {
      // Clearing a pad needs no library, so it is done before one is opened.
      pads_.assignSample(pad, -1, -1, -1);
      return true;
    }
    if (!openLibrary(error)) return false;
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Only the first two slashes split the path: Drums/Kicks/A/B gives "Drums", "Kicks" and "A/B".
    for (int i = 0; i < 2; ++i) {
      const std::size_t slash = path.find('/', from);
      if (slash == std::string::npos) return fail(error, e, "takes Category/Subcategory/Sample");
      parts.push_back(path.substr(from, slash - from));
      from = slash + 1;
    }
    parts.push_back(path.substr(from));  // a sample name may hold a '/'
    const ContentLibrary& lib = library();
    // Turns a name, or a number from 1, into an index from 0, or gives -1. Names go first, so an
    // entry called "2" wins over the second entry. A slot whose nameOf is null is passed over and
    // cannot be picked by its number either.
    auto pick = [](const std::string& wanted, int count, auto nameOf) {
      for (int i = 0; i < count; ++i)
        if (const char* n = nameOf(i); n && sameName(n, wanted)) return i;
      long number;
      if (parseInt(wanted, number) && number >= 1 && number <= count &&
          nameOf(static_cast<int>(number) - 1))
        return static_cast<int>(number) - 1;
      return -1;
    };
    auto listOf = [](int count, auto nameOf) {
      std::string names;
      for (int i = 0; i < count; ++i)
        if (const char* n = nameOf(i)) names += std::string(names.empty() ? "" : ", ") + n;
      return names;
    };
    // A slot may hold no category; the null given for it is what pick and listOf skip.
    auto categoryName = [&](int c) { return lib.category(c) ? lib.category(c)->name : nullptr; };
    const int c = pick(parts[0], kCategorySlots, categoryName);
    if (c < 0)
      return fail(error, e,
                  "no category '" + parts[0] +
                      "' (there are: " + listOf(kCategorySlots, categoryName) + ")");
    // pick accepts only an index with a name, so the category exists here and its pointer needs no
    // test; the same holds for the subcategory below.
    const int subCount = lib.category(c)->subcategoryCount;
    auto subName = [&](int s) {
      return lib.subcategory(c, s) ? lib.subcategory(c, s)->name : nullptr;
    };
    const int s = pick(parts[1], subCount, subName);
    if (s < 0)
      return fail(error, e,
                  "no subcategory '" + parts[1] + "' in " + parts[0] +
                      " (there are: " + listOf(subCount, subName) + ")");
    const int sampleCount = lib.subcategory(c, s)->sampleCount;
    auto name = [&](int i) { return lib.sample(c, s, i) ? lib.sample(c, s, i)->name : nullptr; };
    const int i = pick(parts[2], sampleCount, name);
    if (i < 0)
      return fail(error, e,
                  "no sample '" + parts[2] + "' in " + parts[0] + "/" + parts[1] +
                      " (there are: " + listOf(sampleCount, name) + ")");
    pads_.assignSample(pad, c, s, i);
    return true;
  }

  // Members are constructed in this order: cache_ takes library_, guard_ and silent_, and pads_
  // takes those, the cache and record_. Both must stay below what they are built from, and they
  // are destroyed before it.
  ProgramData record_{};
  ContentLibrary library_;
  ProcessGuard guard_;
  Silent silent_;
  SampleCache cache_{library_, guard_, silent_, silent_};
  PadOperations pads_{record_, library_, cache_, guard_, silent_};
  bool libraryOpen_ = false;
  // Starts as the full size, so a program that was not loaded from a file does not count as cut.
  std::int32_t bodySize_ = kProgramDataSize;
};

// A loaded record can hold any bit pattern, and C leaves some freedom in how printf spells
// infinity and NaN, so these are written out here.
void printValue(float v) {
  if (std::isfinite(v))
    std::printf("%g", static_cast<double>(v));
  else
    std::printf("%s", std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf"));
}

int show(ProgramTool& tool, const std::string& path) {
  const ProgramData& p = tool.record();
  // One byte longer than the field and zeroed, so a stored name that fills its field without a
  // zero still ends.
  char name[sizeof(p.name) + 1] = {};
  std::memcpy(name, p.name, sizeof(p.name));
  if (name[0] == 0)
    std::printf("%s: program without a name", path.c_str());
  else
    std::printf("%s: program \"%s\"", path.c_str(), name);
  if (tool.bodySize() < kProgramDataSize)
    std::printf(" (body of %d bytes; the rest is the default program)", tool.bodySize());
  std::printf("\n");
  int shown = 0, withSample = 0;
  for (int pad = 0; pad < kPadCount; ++pad) {
    const PadSource& s = p.pads[pad];
    // A pad without a sample still counts as cleared only if its preparation has the default
    // values too; one left at 100 BPM, say, is listed.
    const bool cleared = s.sampleRef.category == kNoSample &&
                         s.sampleRef.subcategory == kNoSample && s.sampleRef.sample == kNoSample &&
                         s.tempo == 120.0f && s.semitones == 0 && s.fine == 0 &&
                         s.stretchMode == 1 && s.formants == 0;
    std::vector<int> changed;
    for (int q = 0; q < kSlotParameterCount; ++q) {
      const float v = p.parameters[parameterIndex(pad, static_cast<SlotParameter>(q))];
      const float def = kParameterTable[q].defaultValue;
      // A NaN equals nothing, so it counts as changed and is printed.
      if (!(v == def)) changed.push_back(q);
    }
    if (s.sampleRef.category != kNoSample) ++withSample;
    if (cleared && changed.empty()) continue;
    ++shown;
    std::printf("  note %d (%s pad %d): %s\n", pad + kFirstPadNote,
                pad < kFirstKitPad ? "preview" : "kit", pad, tool.sampleName(s.sampleRef).c_str());
    std::printf("    prepared at ");
    printValue(s.tempo);
    std::printf(" BPM, %d semitones, %d cents, mode %d, formants %s\n", s.semitones, s.fine,
                s.stretchMode, s.formants ? "kept" : "off");
    if (!changed.empty()) {
      std::printf("    ");
      for (std::size_t k = 0; k < changed.size(); ++k) {
        const SlotParameter q = static_cast<SlotParameter>(changed[k]);
        const float v = p.parameters[parameterIndex(pad, q)];
        std::printf("%s%s=", k ? ", " : "", kParameterTable[q].name);
        if (q == Output)
          std::printf("%s", showParameter(Output, v).display);
        else
          printValue(v);
      }
      std::printf("\n");
    }
  }
  // Pads can be listed for changed parameters alone, so a program with no sample gets a message of
  // its own.
  if (shown == 0)
    std::printf("  every pad is cleared, with the default parameters: the program is empty\n");
  else if (withSample == 0)
    std::printf("  no pad has a sample: the program plays nothing\n");
  return 0;
}

}  // namespace

// Reads the whole command line first, then makes or loads the record, then edits and saves it. A
// wrong command line returns 2, a failure in the work 1. Saving comes last, so a refused edit
// leaves the output file untouched.
int runProgramTool(int argc, char** argv) {
  if (argc < 2 || asksForHelp(argv[1])) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string action = argv[1];
  if (argc >= 3 && asksForHelp(argv[2])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (action != "new" && action != "edit" && action != "show") {
    std::fprintf(stderr, "korval program: unknown action '%s'\n\n%s", action.c_str(), kUsage);
    return 2;
  }
  // A leading dash means that an option stands where the file belongs.
  if (argc < 3 || argv[2][0] == '-') {
    std::fprintf(stderr, "korval program %s: needs a file\n\n%s", action.c_str(), kUsage);
    return 2;
  }
  const std::string file = argv[2];
  // edit writes back to the file it read unless --out names another; for new this is the file to
  // make.
  std::string out = file, content, name;
  // Tells an empty --name, which clears the name, from no --name at all.
  bool named = false;
  std::vector<Edit> pads, edits;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option here takes a value, so the arguments are read in pairs and one left over is an
    // error.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "korval program: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--content") {
      content = v;
    } else if (a == "--name" && action != "show") {
      name = v;
      named = true;
    } else if (a == "--out" && action == "edit") {
      out = v;
    } else if (a == "--pad" && action != "show") {
      pads.push_back({a, v});
    } else if ((a == "--set" || a == "--tempo" || a == "--semitones" || a == "--fine" ||
                a == "--formants" || a == "--mode") &&
               action != "show") {
      edits.push_back({a, v});
    } else {
      std::fprintf(stderr, "korval program %s: unknown option '%s'\n\n%s", action.c_str(),
                   a.c_str(), kUsage);
      return 2;
    }
  }

  std::string error;
  // Applied before the library is opened, because openLibrary takes its folder from the setting.
  // Declared before tool, it is also destroyed after it.
  ContentFolderOverride override;
  if (!content.empty() && !override.apply(content, error)) {
    std::fprintf(stderr, "korval program: %s\n", error.c_str());
    return 1;
  }
  ProgramTool tool;
  if (action != "new" && !tool.loadFile(file, action == "show", error)) {
    std::fprintf(stderr, "korval program: %s\n", error.c_str());
    return 1;
  }
  if (action == "show") {
    // Names are a help here, not a need: without a library the numbers show.
    std::string ignored;
    tool.openLibrary(ignored);
    return show(tool, file);
  }
  if (named) tool.setName(name);
  // An assignment brings the sample's own tempo and the default parameters, so it would undo edits
  // to that pad made before it. Within each list the order of the command line is kept.
  for (const std::vector<Edit>* list : {&pads, &edits}) {
    for (const Edit& e : *list) {
      if (!tool.apply(e, error)) {
        std::fprintf(stderr, "korval program: %s\n", error.c_str());
        return 1;
      }
    }
  }
  std::string written;
  if (!tool.save(out, written)) {
    std::fprintf(stderr, "korval program: cannot write %s\n",
                 written.empty() ? out.c_str() : written.c_str());
    return 1;
  }
  std::printf("wrote %s\n", written.c_str());
  return 0;
}

}  // namespace korval::tools
