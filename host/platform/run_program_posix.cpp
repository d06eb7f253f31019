/*
 * Looks a program up in the PATH folders and runs it as a child process with this process's
 * environment. findProgram supplies the full path that runProgram needs, since runProgram does no
 * search itself. Output, when wanted, comes back through a pipe that is read to its end before the
 * child is waited for.
 */
#include "host/platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace korval {

std::string findProgram(const char* program) {
  const char* path = std::getenv("PATH");
  if (!program || !program[0] || !path) return {};
  std::string folders = path;
  std::size_t start = 0;
  // For "/bin:/usr/bin" start goes 0, 5, 14, and 14 is past the size of 13, which ends the loop.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // An empty PATH entry means the current folder; a plug-in should never
    // run whatever happens to lie there, so such entries are skipped.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + program;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool displayAvailable() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && value[0]) return true;
  }
  return false;
}

int runProgram(const std::string& path, const std::vector<std::string>& arguments,
               std::string* output) {
  std::vector<char*> argv;
  // The pointers refer to the caller's strings, which must stay unchanged until the spawn; the
  // list ends with a null, as exec requires.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copy made on standard output does not inherit close-on-exec, so it survives into the
  // program while both original pipe ends close.
  if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);

  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end open, the read loop below would never see the end of the
  // output.
  if (output) ::close(pipeFds[1]);
  if (spawned != 0) {
    if (output) ::close(pipeFds[0]);
    return -1;
  }

  // Draining comes before waitpid: a child that fills the pipe blocks until someone reads, and
  // would never exit.
  if (output) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
      if (n > 0) {
        output->append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    ::close(pipeFds[0]);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korval
