// Running the built korval tool as a user runs it: no shell involved, its
// standard output and error together through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace korval::test {

struct RunResult {
  int status;          // the exit status, or -1 when a signal ended the tool
  std::string output;  // stdout and stderr together
};

// beforeStart, when given, runs in the tool's own process just before the
// tool starts (to set a limit on it, say).
inline RunResult runTool(const std::vector<std::string>& arguments,
                         const std::function<void()>& beforeStart = {}) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    if (beforeStart) beforeStart();
    std::vector<char*> argv{const_cast<char*>(KORVAL_TOOL_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORVAL_TOOL_PATH, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace korval::test
