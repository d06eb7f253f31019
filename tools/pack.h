// `korval pack` and `korval info`: making content files and showing what
// one holds.
#pragma once

#include <string>

#include "tools/zsn_writer.h"

namespace korval::tools {

// korval pack [--mask] OUT.zsn FOLDER | korval pack --demo OUT.zsn
int runPack(int argc, char** argv);
// korval info FILE.zsn
int runInfo(int argc, char** argv);

// The tree FOLDER/Category/Subcategory/sample files as a library; false
// with error set (naming the folder or file) when it does not fit the
// format or a file cannot be read.
bool readFolderTree(const std::string& folder, bool mask, ZsnLibrary& library, std::string& error);

// A tempo from a "NNNbpm" token of a file name (case-insensitive, e.g.
// "beat_92bpm" or "Loop 128 BPM"), or 0 when the name has none.
float tempoFromName(const std::string& name);
// The tempo in 70..180 BPM at which frames make a whole number of 4/4
// bars, the one nearest 120; 0 when no tempo fits.
float estimateTempo(std::int64_t frames, std::int32_t sampleRate);

}  // namespace korval::tools
