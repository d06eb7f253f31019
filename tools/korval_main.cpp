// The korval command-line tool: one binary, one subcommand per job.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/pack.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// Both the usage text and the lookup in main walk this table, so a new command needs just a row
// here and its run function.
const Command kCommands[] = {
    {"probe", korval::tools::runProbe, "load the plug-in as a host does and print what it reports"},
    {"pack", korval::tools::runPack, "make a content file from a folder tree, or the demo library"},
    {"info", korval::tools::runInfo,
     "show the categories, subcategories and samples of a content file"},
    {"render", korval::tools::runRender, "play a MIDI file through the plug-in into a WAV file"},
    {"program", korval::tools::runProgramTool, "make, edit and show .fxp program files"},
    {"midi", korval::tools::runMidi, "write the demo song, or show what a MIDI file holds"},
    {"settings", korval::tools::runSettings, "show or set the content folder the plug-in uses"},
};

// The stream is a parameter because help that was asked for goes to stdout, while the same text
// after a usage mistake goes to stderr.
void printUsage(FILE* out) {
  std::fprintf(out, "korval %s: the KORVAL loop player's command-line tool\n\n", KORVAL_VERSION);
  std::fprintf(out, "usage: korval <command> [options]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\n  korval --version | --help\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 stands for a missing or unknown command; a command that is found supplies its own
  // exit code.
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("korval %s\n", KORVAL_VERSION);
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    printUsage(stdout);
    return 0;
  }
  // The command sees its own name as argv[0]: `korval midi x` reaches runMidi with argc 2 and the
  // arguments "midi" and "x".
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "korval: unknown command '%s'\n\n", argv[1]);
  printUsage(stderr);
  return 2;
}
