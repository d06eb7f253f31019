// `korval pack` and `korval info`: making content files and showing what
// one holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/zsn_writer.h"

namespace korval::tools {

// korval pack [--mask] [--tempo FILE=BPM]... OUT.zsn FOLDER | korval pack --demo OUT.zsn
int runPack(int argc, char** argv);
// korval info FILE.zsn
int runInfo(int argc, char** argv);

struct PackOptions {
  bool mask = false;
  // Tempos the user gave, by a file's path under FOLDER ("Cat/Sub/x.wav")
  // or by its file name alone; they win over the name and the guess.
  std::map<std::string, float> tempos;
};

// The tree FOLDER/Category/Subcategory/sample files as a library, each
// file's tempo and its source printed; false with error set (naming the
// folder or file) when it does not fit the format or a file cannot be
// read. Entries that are not packed (a file or folder at another depth,
// a file that is not audio) are added to skipped with the reason.
bool readFolderTree(const std::string& folder, const PackOptions& options, ZsnLibrary& library,
                    std::vector<std::string>& skipped, std::string& error);

// The tempo a file name names, or 0 when it names none. A number just
// before "bpm" (case-insensitive, e.g. "beat_92bpm", "Loop 128 BPM") in
// 20..400 wins; otherwise the last number in the name that lies in
// 40..300 ("Snare 70", "Take 3 95") is the tempo.
float tempoFromName(const std::string& name);
// The tempo in 70..180 BPM at which frames make a whole number of 4/4
// bars, the one nearest 120; 0 when no tempo fits.
float estimateTempo(std::int64_t frames, std::int32_t sampleRate);

}  // namespace korval::tools
