// The korval tool's subcommands; each takes its own argv (argv[0] is the
// subcommand's name) and answers the process exit code.
#pragma once

#include <cstring>

namespace korval::tools {

// Whether an argument asks for a command's usage.
inline bool asksForHelp(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

int runProbe(int argc, char** argv);
int runRender(int argc, char** argv);
int runProgramTool(int argc, char** argv);
int runMidi(int argc, char** argv);
int runSettings(int argc, char** argv);

}  // namespace korval::tools
