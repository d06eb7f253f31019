/*
 * Packs a folder tree of recordings into one content file, and lists what such a file holds.
 * Packing goes over the audio twice: readFolderTree has readAudioFile scan each recording for its
 * length, edge frames and tempo, and leaves a streamChannel closure in the sample that reopens the
 * recording when its words are wanted for writing. The recordings must therefore stay in place and
 * unchanged until writeZsn returns. Listing shares none of this: it loads the content file whole
 * and checks its header, index size and counts before it walks the records.
 */
#include "tools/pack.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "content/zsn_format.h"
#include "host/platform/input_file.h"
#include "tools/commands.h"
#include "tools/demo_library.h"
#include "tools/number_option.h"

namespace korval::tools {

namespace fs = std::filesystem;

namespace {

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  // The casts to unsigned char matter: std::tolower is undefined for negative values, which bytes
  // of a UTF-8 name have where char is signed.
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

// At most bytes bytes of name, never ending inside a UTF-8 character.
std::string cutAtCharacter(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  // name[end] is the first byte dropped; if it continues a character, that character would be
  // split. With a limit of 23 and a two-byte character at bytes 22 and 23, end steps back to 22
  // and the whole character goes.
  std::size_t end = bytes;
  // Step back over continuation bytes (10xxxxxx) to the character's start.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !lessIgnoringCase(a, b) && !lessIgnoringCase(b, a);
}

// The names of one folder's entries as the format holds them: 23 bytes at
// most, and still told apart (case aside, as the tool looks names up) when
// cutting makes two agree: the later ones end in "~2", "~3", ...
std::vector<std::string> fittedNames(const std::vector<std::string>& full) {
  // One byte of the field is kept back for the terminating zero.
  constexpr std::size_t kBytes = zsn::kNameCapacity - 1;
  std::vector<std::string> names;
  auto taken = [&](const std::string& n) {
    for (const std::string& other : names)
      if (sameIgnoringCase(other, n)) return true;
    return false;
  };
  for (const std::string& name : full) {
    std::string fitted = cutAtCharacter(name, kBytes);
    // Each try cuts the full name afresh, making room for the mark inside the limit: "~2" leaves
    // 21 bytes of the name and "~10" leaves 20. The marks differ from try to try, so a free name
    // is found in the end. Earlier names are never changed, so the order of the list decides which
    // one keeps its plain form.
    for (int k = 2; taken(fitted); ++k) {
      const std::string mark = "~" + std::to_string(k);
      fitted = cutAtCharacter(name, kBytes - mark.size()) + mark;
    }
    names.push_back(fitted);
  }
  return names;
}

// Folders keep their whole name, because stem() would take a folder called "Kit v1.5" for "Kit v1"
// with an extension.
std::vector<std::string> stemsOf(const std::vector<fs::path>& paths, bool folders) {
  std::vector<std::string> names;
  for (const fs::path& p : paths)
    names.push_back(folders ? p.filename().string() : p.stem().string());
  return names;
}

// Whole 16-bit words from normalised values: NaN (which a float file may
// hold) becomes silence, and everything else is rounded and clipped.
std::int16_t toWord(double value) {
  if (!(value == value)) return 0;
  // Full scale is lopsided: -1.0 gives -32768, but 1.0 gives 32768 and is clipped to 32767. The
  // clamp has to come before the cast, since converting a double that does not fit the integer
  // type is undefined.
  const double x = std::nearbyint(value * 32768.0);
  return static_cast<std::int16_t>(std::clamp(x, -32768.0, 32767.0));
}

// Frames read at a time in both passes. A stereo block of doubles takes 1 MiB, however long the
// recording is.
constexpr sf_count_t kSpanFrames = 65536;

// libsndfile reads a WAV or AIFF whose data chunk claims more than the
// file holds as the frames that are there, and says so only in its log.
bool dataChunkCut(SNDFILE* file) {
  // Zero-filled, so the scan below ends at a terminator even when the log is empty. The log
  // belongs to the open handle, so this has to run before sf_close.
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log));
  for (const char* line = log; line && *line;) {
    const char* end = std::strchr(line, '\n');
    const std::string text(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
    if ((text.rfind("data", 0) == 0 || text.rfind("SSND", 0) == 0) &&
        text.find("should be") != std::string::npos)
      return true;
    line = end ? end + 1 : nullptr;
  }
  return false;
}

bool audioExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac" || ext == ".ogg";
}

// Visible entries of a folder, in case-insensitive name order.
std::vector<fs::path> listSorted(const fs::path& folder, bool folders, std::string& error) {
  // On success error is left as it was, so callers that test it afterwards must pass it in empty.
  // An entry whose type cannot be determined counts as not matching and is left out.
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (folders ? entry.is_directory(typeError) : entry.is_regular_file(typeError))
      out.push_back(entry.path());
  }
  if (ec) error = "cannot read folder '" + folder.string() + "': " + ec.message();
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    return lessIgnoringCase(a.filename().string(), b.filename().string());
  });
  return out;
}

// Reads the file once through to learn how many frames it really holds and
// its edge frames; its frames are read again, one channel at a time, only
// while the content file is written, so no recording is held whole.
// given is the tempo the user gave for the file, or 0.
bool readAudioFile(const fs::path& path, const std::string& shownAs, bool mask, float given,
                   ZsnSample& sample, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read '" + path.string() + "': " + sf_strerror(nullptr);
    return false;
  }
  const std::string where = "'" + path.string() + "'";
  if (info.channels != 1 && info.channels != 2) {
    sf_close(file);
    error = where + " has " + std::to_string(info.channels) + " channels; only mono and stereo fit";
    return false;
  }
  const int channels = info.channels;
  const bool cutChunk = dataChunkCut(file);
  std::vector<double> span(static_cast<std::size_t>(kSpanFrames) * channels);
  std::int64_t frames = 0;
  // For each channel: the last word at index 0, the first at 1 and the second at 2. Index 0 is
  // overwritten on every frame, so it holds the last one when the loop ends. For a mono file the
  // second row stays zero.
  std::int16_t edges[2][3] = {};
  bool tooLong = false;
  // Frames are counted as they are decoded, not taken from info.frames, because a truncated file
  // can hold fewer than its header names.
  for (sf_count_t got; (got = sf_readf_double(file, span.data(), kSpanFrames)) > 0;) {
    for (sf_count_t i = 0; i < got; ++i, ++frames) {
      for (int c = 0; c < channels; ++c) {
        const std::int16_t word = toWord(span[static_cast<std::size_t>(i * channels + c)]);
        if (frames < 2) edges[c][1 + frames] = word;
        edges[c][0] = word;
      }
    }
    // Lengths are stored as 32-bit integers. The count itself is 64-bit and is checked after each
    // block, so it passes the limit by less than one block before the loop stops.
    if (frames > INT32_MAX) {
      tooLong = true;
      break;
    }
  }
  sf_close(file);
  // A length can fit 32 bits and still need more data than the format allows; sampleDataSize
  // answers below zero then. The min keeps the cast in range when the count has already gone past
  // the limit.
  tooLong = tooLong || zsn::sampleDataSize(
                           static_cast<std::int32_t>(std::min<std::int64_t>(frames, INT32_MAX)),
                           channels == 2 ? kSampleStereo : 0u) < 0;
  if (frames <= 0 || tooLong) {
    error = where + (frames <= 0 ? " holds no frames" : " is too long for a content file");
    return false;
  }
  if (frames < info.frames || cutChunk)
    std::fprintf(stderr,
                 "korval pack: warning: %s is truncated: it ends after %lld frames%s; packing "
                 "the frames that are there\n",
                 where.c_str(), static_cast<long long>(frames),
                 frames < info.frames
                     ? (" of the " + std::to_string(info.frames) + " its header names").c_str()
                     : ", before the end its header names");
  // A recording of one frame has no second frame, so the first stands in for it.
  if (frames < 2)
    for (int c = 0; c < channels; ++c) edges[c][2] = edges[c][1];

  sample.stereo = channels == 2;
  sample.masked = mask;
  sample.sampleRate = info.samplerate;
  sample.frames.clear();
  sample.streamedLength = static_cast<std::int32_t>(frames);
  std::memcpy(sample.streamedEdges, edges, sizeof(edges));
  // Path, channel count and length are captured by value because the closure runs long after this
  // function has returned. Each call opens the file anew and delivers one channel, so a stereo
  // recording is decoded once more for each of its two channels.
  sample.streamChannel = [path, channels, frames](int channel, const ZsnSample::FrameSink& put) {
    SF_INFO again{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &again);
    if (!f) return false;
    std::vector<double> values(static_cast<std::size_t>(kSpanFrames) * channels);
    std::vector<std::int16_t> words(static_cast<std::size_t>(kSpanFrames));
    std::int64_t left = frames;
    // The file may have been replaced since the first pass. Another channel count would put the
    // interleaved index below on the wrong values.
    bool ok = again.channels == channels;
    while (ok && left > 0) {
      const sf_count_t want = std::min<std::int64_t>(left, kSpanFrames);
      const sf_count_t got = sf_readf_double(f, values.data(), want);
      // A short read means the file no longer holds the frames counted earlier. Going on would
      // deliver fewer words than streamedLength promises, so the call fails instead.
      if (got != want) {
        ok = false;
        break;
      }
      // Picks one channel out of the interleaved block: in a stereo file, channel 1 of frame 3 is
      // value 7.
      for (sf_count_t i = 0; i < got; ++i)
        words[static_cast<std::size_t>(i)] =
            toWord(values[static_cast<std::size_t>(i * channels + channel)]);
      ok = put(words.data(), static_cast<std::size_t>(got));
      left -= got;
    }
    sf_close(f);
    return ok;
  };

  const double seconds = static_cast<double>(frames) / info.samplerate;
  char told[160];
  // The sources are tried in order of trust, and each answers 0 when it has nothing, which leads
  // to the next. Only the stem is searched for a tempo, so a number in a folder's name has no
  // effect.
  float tempo = given;
  if (tempo > 0) {
    std::snprintf(told, sizeof(told), "from --tempo");
  } else if ((tempo = tempoFromName(path.stem().string())) > 0) {
    std::snprintf(told, sizeof(told), "from the name");
  } else if ((tempo = estimateTempo(frames, info.samplerate)) > 0) {
    // A 4/4 bar lasts 240 / tempo seconds, so the bar count is recovered from the tempo: 8 s at
    // 120 BPM is 4 bars. Rounding removes the error left by the float tempo.
    std::snprintf(told, sizeof(told), "a guess: %d bars of 4/4 in %.2f s (name a tempo to set it)",
                  static_cast<int>(std::lround(seconds * tempo / 240.0)), seconds);
  } else {
    tempo = 120.0f;
    std::snprintf(told, sizeof(told),
                  "a default: no tempo in the name and no whole bar count fits %.2f s", seconds);
  }
  sample.tempo = tempo;
  std::printf("%s: %.2f BPM, %s\n", shownAs.c_str(), static_cast<double>(tempo), told);
  return true;
}

constexpr NumberRange kGivenTempo{20, 400, false};

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: korval pack [--mask] [--tempo FILE=BPM]... OUT.zsn FOLDER\n"
               "       korval pack --demo OUT.zsn\n"
               "FOLDER holds Category/Subcategory/sample files (WAV, AIFF, FLAC, OGG).\n"
               "Each file's tempo is, first, one given with --tempo (FILE is its path under\n"
               "FOLDER or its file name); else a number in its name: the one before \"bpm\", or\n"
               "the last one from 40 to 300; else a guess from its length in whole 4/4 bars.\n"
               "Every file's tempo and its source are printed, and every entry not packed.\n");
}

std::size_t sampleCount(const ZsnLibrary& library) {
  std::size_t n = 0;
  for (const ZsnCategory& c : library.categories)
    for (const ZsnSubcategory& s : c.subcategories) n += s.samples.size();
  return n;
}

}  // namespace

float tempoFromName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t at = lower.find("bpm"); at != std::string::npos;
       at = lower.find("bpm", at + 1)) {
    std::size_t end = at;
    while (end > 0 && lower[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 &&
           (std::isdigit(static_cast<unsigned char>(lower[begin - 1])) || lower[begin - 1] == '.'))
      --begin;
    // A "bpm" with no number before it is passed over, and the search goes on to the next one.
    // "bpm_120" finds nothing here and gets its 120 from the second search.
    if (begin == end) continue;
    const float tempo = std::strtof(lower.substr(begin, end - begin).c_str(), nullptr);
    if (tempo >= 20.0f && tempo <= 400.0f) return tempo;
  }
  // Read from the end, so that the last number in range is the one taken.
  for (std::size_t end = lower.size(); end > 0;) {
    if (!std::isdigit(static_cast<unsigned char>(lower[end - 1]))) {
      --end;
      continue;
    }
    // A point joins the number only when a digit stands before it, so "v1.5" is read as 1.5 and
    // not as 5. In "Loop 128 v2" the 2 is out of range, end moves to its start, and the 128 is
    // found next.
    std::size_t begin = end;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(lower[begin - 1])) ||
                         (lower[begin - 1] == '.' && begin >= 2 &&
                          std::isdigit(static_cast<unsigned char>(lower[begin - 2])))))
      --begin;
    const float tempo = std::strtof(lower.substr(begin, end - begin).c_str(), nullptr);
    if (tempo >= 40.0f && tempo <= 300.0f) return tempo;
    end = begin;
  }
  return 0.0f;
}

float estimateTempo(std::int64_t frames, std::int32_t sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return 0.0f;
  const double seconds = static_cast<double>(frames) / sampleRate;
  double best = 0;
  // The tempo rises with the bar count, so values below 70 are skipped and the first above 180
  // ends the search. For 8 s the candidates are 90, 120, 150 and 180, and 120 wins. Under 1.33 s
  // even one bar is too fast, and 256 bars stay below 70 once a file is longer than about 878 s;
  // both give 0.
  for (int bars = 1; bars <= 256; ++bars) {
    const double bpm = bars * 4 * 60.0 / seconds;
    if (bpm < 70.0) continue;
    if (bpm > 180.0) break;
    // The strict comparison keeps the slower tempo on a tie: 3 s fits one bar at 80 or two at 160,
    // both 40 away from 120, and 80 is kept.
    if (best == 0 || std::fabs(bpm - 120.0) < std::fabs(best - 120.0)) best = bpm;
  }
  return static_cast<float>(best);
}

bool readFolderTree(const std::string& folder, const PackOptions& options, ZsnLibrary& library,
                    std::vector<std::string>& skipped, std::string& error) {
  library = {};
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "'" + folder + "' is not a folder";
    return false;
  }
  const fs::path root(folder);
  // Paths relative to the root with forward slashes, the form in which --tempo names a file, so
  // these strings serve both as lookup keys and in messages.
  const auto shown = [&](const fs::path& p) { return p.lexically_relative(root).generic_string(); };
  // What a level holds besides the folders it is read for.
  const auto skipOthers = [&](const fs::path& at, bool folders, const char* why) {
    // The error is dropped because each folder passed here has just been listed successfully for
    // the entries it is read for; a failure now would only lose notes about skipped ones.
    std::string ignored;
    for (const fs::path& p : listSorted(at, folders, ignored))
      skipped.push_back(shown(p) + (folders ? "/" : "") + ": " + why);
  };
  const std::vector<fs::path> categories = listSorted(folder, true, error);
  if (!error.empty()) return false;
  if (categories.empty()) {
    error = "'" + folder +
            "' holds no category folders; it should hold Category/Subcategory/sample files";
    return false;
  }
  if (categories.size() > static_cast<std::size_t>(zsn::kMaxCategories)) {
    error = "'" + folder + "' has " + std::to_string(categories.size()) +
            " category folders; a content file holds at most " +
            std::to_string(zsn::kMaxCategories);
    return false;
  }
  skipOthers(root, false, "not in a Category/Subcategory folder");
  // The --tempo entries that matched a file, compared with the full set once the tree has been
  // read.
  std::set<std::string> used;
  const std::vector<std::string> categoryNames = fittedNames(stemsOf(categories, true));
  for (std::size_t ci = 0; ci < categories.size(); ++ci) {
    const fs::path& categoryPath = categories[ci];
    ZsnCategory category{categoryNames[ci], {}};
    const std::vector<fs::path> subs = listSorted(categoryPath, true, error);
    if (!error.empty()) return false;
    if (subs.size() > static_cast<std::size_t>(zsn::kMaxSubcategories)) {
      error = "'" + categoryPath.string() + "' has " + std::to_string(subs.size()) +
              " subcategory folders; a category holds at most " +
              std::to_string(zsn::kMaxSubcategories);
      return false;
    }
    skipOthers(categoryPath, false, "in a category folder, not in a subcategory folder");
    const std::vector<std::string> subNames = fittedNames(stemsOf(subs, true));
    for (std::size_t si = 0; si < subs.size(); ++si) {
      const fs::path& subPath = subs[si];
      ZsnSubcategory sub{subNames[si], {}};
      std::vector<fs::path> files = listSorted(subPath, false, error);
      if (!error.empty()) return false;
      skipOthers(subPath, true, "a folder inside a subcategory; nothing in it is packed");
      for (const fs::path& p : files)
        if (!audioExtension(p)) skipped.push_back(shown(p) + ": not a WAV, AIFF, FLAC or OGG file");
      // Other files are removed before the limit is checked and the names are fitted, so a
      // "kick.txt" neither counts towards the limit nor takes the name "kick".
      files.erase(std::remove_if(files.begin(), files.end(),
                                 [](const fs::path& p) { return !audioExtension(p); }),
                  files.end());
      if (files.size() > static_cast<std::size_t>(zsn::kMaxSamples)) {
        error = "'" + subPath.string() + "' has " + std::to_string(files.size()) +
                " sample files; a subcategory holds at most " + std::to_string(zsn::kMaxSamples);
        return false;
      }
      // Dropping the extension can make two names equal: "kick.aif" and "kick.wav" sort in that
      // order and become "kick" and "kick~2".
      const std::vector<std::string> sampleNames = fittedNames(stemsOf(files, false));
      for (std::size_t i = 0; i < files.size(); ++i) {
        ZsnSample sample;
        float given = 0;
        // Both keys are looked up and both are marked as used. The file name comes second, so its
        // tempo holds when both are given. A bare file name applies to every file of that name, in
        // whichever subcategory it lies.
        for (const std::string& key : {shown(files[i]), files[i].filename().string()}) {
          const auto found = options.tempos.find(key);
          if (found == options.tempos.end()) continue;
          given = found->second;
          used.insert(key);
        }
        if (!readAudioFile(files[i], shown(files[i]), options.mask, given, sample, error))
          return false;
        sample.name = sampleNames[i];
        sub.samples.push_back(std::move(sample));
      }
      category.subcategories.push_back(std::move(sub));
    }
    library.categories.push_back(std::move(category));
  }
  // An entry that matched nothing fails the run, so a mistyped file name does not leave its
  // recording with a guessed tempo unnoticed.
  for (const auto& entry : options.tempos) {
    if (!used.count(entry.first)) {
      error = "--tempo names '" + entry.first + "', which is no sample file under '" + folder + "'";
      return false;
    }
  }
  error = checkZsnLimits(library);
  return error.empty();
}

int runPack(int argc, char** argv) {
  bool demo = false;
  PackOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--demo") {
      demo = true;
    } else if (a == "--mask") {
      options.mask = true;
    } else if (a == "--tempo") {
      const std::string v = i + 1 < argc ? argv[++i] : "";
      // Splitting at the last '=' allows one in the file name: "a=b.wav=120" names "a=b.wav". A
      // missing value arrives as an empty string and is refused in the same way.
      const std::size_t eq = v.rfind('=');
      double bpm = 0;
      if (eq == std::string::npos || eq == 0 || !readNumber(v.substr(eq + 1), kGivenTempo, bpm)) {
        std::fprintf(stderr, "korval pack: --tempo takes FILE=BPM, BPM %s, not '%s'\n",
                     describe(kGivenTempo).c_str(), v.c_str());
        return 2;
      }
      // Assignment through the map lets a later --tempo for the same name replace an earlier one.
      options.tempos[v.substr(0, eq)] = static_cast<float>(bpm);
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "korval pack: unknown option '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  // --demo takes only the output path, and no tempos, since it reads no files they could name.
  if (positional.size() != (demo ? 1u : 2u) || (demo && !options.tempos.empty())) {
    usage(stderr);
    return 2;
  }

  ZsnLibrary library;
  std::string error;
  if (demo) {
    library = buildDemoLibrary();
    if (options.mask)
      for (ZsnCategory& c : library.categories)
        for (ZsnSubcategory& s : c.subcategories)
          for (ZsnSample& sample : s.samples) sample.masked = true;
  } else {
    std::vector<std::string> skipped;
    if (!readFolderTree(positional[1], options, library, skipped, error)) {
      std::fprintf(stderr, "korval pack: %s\n", error.c_str());
      return 1;
    }
    for (const std::string& s : skipped) std::printf("skipped %s\n", s.c_str());
  }
  // The demo library has not been through readFolderTree, so this is where its limits are checked;
  // for a folder the check is repeated.
  error = checkZsnLimits(library);
  if (!error.empty()) {
    std::fprintf(stderr, "korval pack: %s\n", error.c_str());
    return 1;
  }
  if (!writeZsn(positional[0], library, error)) {
    std::fprintf(stderr, "korval pack: %s\n", error.c_str());
    return 1;
  }
  std::error_code sizeError;
  const auto bytes = fs::file_size(positional[0], sizeError);
  // On failure file_size returns the largest value of its type, so 0 is printed instead.
  std::printf("%s: %zu categories, %zu samples, %llu bytes\n", positional[0].c_str(),
              library.categories.size(), sampleCount(library),
              static_cast<unsigned long long>(sizeError ? 0 : bytes));
  return 0;
}

int runInfo(int argc, char** argv) {
  const bool help = argc == 2 && asksForHelp(argv[1]);
  if (argc != 2 || help) {
    std::fprintf(help ? stdout : stderr, "usage: korval info FILE.zsn\n");
    return help ? 0 : 2;
  }
  const std::string path = argv[1];
  int why = 0;
  std::FILE* file = openRegularFile(path.c_str(), &why);
  if (!file) {
    std::fprintf(stderr, "korval info: cannot open '%s': %s\n", path.c_str(),
                 inputFailureText(why).c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);

  auto refuse = [&](const char* why) {
    std::fprintf(stderr, "korval info: '%s' is not a usable content file: %s\n", path.c_str(), why);
    return 1;
  };
  // The four header fields are read at fixed offsets right after this, so the size has to be
  // checked first.
  if (bytes.size() < static_cast<std::size_t>(zsn::kHeaderSize))
    return refuse("shorter than its header");
  const std::int32_t checkValue = zsn::readInt32(&bytes[0]);
  const std::int32_t c = zsn::readInt32(&bytes[4]);
  const std::int32_t s = zsn::readInt32(&bytes[8]);
  const std::int32_t n = zsn::readInt32(&bytes[12]);
  if (checkValue > zsn::kMaxCheckValue) return refuse("its check value is too large");
  const std::int64_t size = zsn::indexSize(c, s, n);
  if (size < 0) return refuse("its counts break the format's limits");
  // Only the index must be complete. Audio data that runs past the end of the file is reported
  // sample by sample below.
  if (static_cast<std::int64_t>(bytes.size()) < zsn::kHeaderSize + size)
    return refuse("shorter than its index");
  const std::uint8_t* block = bytes.data() + zsn::kHeaderSize;
  // The walk below moves its cursors by the counts inside the records, not by the header's totals.
  // This check has to pass first, or the cursors could leave the index.
  if (!zsn::indexConsistent(block, c, s, n)) return refuse("its counts do not add up");
  if (c < 1) return refuse("it holds no category");

  std::printf("%s: %d categories, %d subcategories, %d samples, %zu bytes\n", path.c_str(), c, s, n,
              bytes.size());
  // The index holds all category records, then all subcategory records, then all sample records.
  // The two cursors run on across parents: if the first category has two subcategories, the second
  // category's begin at the third record.
  const std::uint8_t* subCursor = block + zsn::kCategoryRecordSize * c;
  const std::uint8_t* sampleCursor = subCursor + zsn::kSubcategoryRecordSize * s;
  for (std::int32_t k = 0; k < c; ++k) {
    CategoryRecord category;
    // Records are copied out because a pointer into the byte buffer need not be aligned for the
    // struct.
    std::memcpy(&category, block + zsn::kCategoryRecordSize * k, sizeof(category));
    std::printf("%s (%d subcategories)\n", category.name, category.subcategoryCount);
    for (std::int32_t j = 0; j < category.subcategoryCount; ++j) {
      SubcategoryRecord sub;
      std::memcpy(&sub, subCursor, sizeof(sub));
      subCursor += zsn::kSubcategoryRecordSize;
      std::printf("  %s (%d samples)\n", sub.name, sub.sampleCount);
      for (std::int32_t i = 0; i < sub.sampleCount; ++i) {
        SampleRecord sample;
        std::memcpy(&sample, sampleCursor, sizeof(sample));
        sampleCursor += zsn::kSampleRecordSize;
        const std::int64_t dataBytes = zsn::sampleDataSize(sample.length, sample.flags);
        // Offsets count from the start of the file. A negative size or offset is ruled out before
        // the end is compared with the file's length, and a sample that fails is still listed,
        // with a note.
        const bool inside =
            dataBytes >= 0 && sample.dataOffset >= 0 &&
            sample.dataOffset + dataBytes <= static_cast<std::int64_t>(bytes.size());
        const double seconds =
            sample.sampleRate > 0 ? static_cast<double>(sample.length) / sample.sampleRate : 0.0;
        std::printf("    %-23s %7.2f BPM %6d Hz %9d frames (%5.2f s) %-6s%s%s\n", sample.name,
                    static_cast<double>(sample.tempo), sample.sampleRate, sample.length, seconds,
                    (sample.flags & kSampleStereo) ? "stereo" : "mono",
                    (sample.flags & kSampleMasked) ? " masked" : "",
                    inside ? "" : " [data outside the file: plays silent]");
      }
    }
  }
  return 0;
}

}  // namespace korval::tools
