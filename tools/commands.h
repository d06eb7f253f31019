// The korval tool's subcommands; each takes its own argv (argv[0] is the
// subcommand's name) and answers the process exit code.
#pragma once

namespace korval::tools {

int runProbe(int argc, char** argv);
int runRender(int argc, char** argv);
int runProgramTool(int argc, char** argv);
int runMidi(int argc, char** argv);
int runSettings(int argc, char** argv);

}  // namespace korval::tools
