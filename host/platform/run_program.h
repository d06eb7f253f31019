// Runs a desktop helper program (a dialog) directly, without a shell: the
// arguments reach it exactly as given, whatever characters they hold.
// user-interface thread only; blocks until the program has ended.
#pragma once

#include <string>
#include <vector>

namespace korval {

// The full path of an executable named program in a folder of $PATH, or
// empty when there is none.
std::string findProgram(const char* program);

// True when $DISPLAY or $WAYLAND_DISPLAY names a display to show dialogs on.
bool displayAvailable();

// Runs path with arguments (arguments[0] is the program's own name), its
// standard input from /dev/null. When output is given, collects the
// program's standard output into it. Answers the exit status, or -1 when
// the program could not be started or did not exit normally.
int runProgram(const std::string& path, const std::vector<std::string>& arguments,
               std::string* output);

}  // namespace korval
