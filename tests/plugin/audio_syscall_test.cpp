// The audio path makes no system call: a child process loads the plug-in,
// prepares everything a host prepares, then locks itself into strict
// seccomp mode (only read, write, exit and sigreturn remain) and runs
// blocks. Any other system call on the audio path kills the child.
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "tests/support/built_plugin.h"
#include "tools/host_loader.h"

namespace korval::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

[[noreturn]] void exitStrictly(int code) {
  syscall(SYS_exit, code);
  __builtin_unreachable();
}

TEST(AudioPath, MakesNoSystemCall) {
  if (kSanitized) GTEST_SKIP() << "sanitizer runtimes make system calls of their own";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tools::PluginHost host;
    if (!host.load(builtPluginPath())) exitStrictly(3);
    host.open();
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    host.resume();
    host.prepareBuffers(256);
    std::vector<tools::MidiMessage> midi;
    for (int n = 36; n < 84; ++n)
      midi.push_back({n % 200, {0x90, static_cast<std::uint8_t>(n), 100}});
    midi.push_back({10, {0xB0, 7, 90}});
    midi.push_back({20, {0xB0, 16, 30}});
    midi.push_back({30, {0xE0, 0, 64}});
    midi.push_back({40, {0xC0, 0, 0}});
    host.sendMidi(midi);  // one batch before the lock, as a host sends it
    vst2::AEffect* e = host.effect();
    // The host's batch stays valid in its own storage, dispatched again
    // and again below.
    vst2::VstEvents* events = host.prepareMidi(midi);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) exitStrictly(4);
    for (int block = 0; block < 400; ++block) {
      if (block % 50 == 0) e->dispatcher(e, vst2::effProcessEvents, 0, 0, events, 0.0f);
      e->processReplacing(e, nullptr, host.outputPointers(), 256);
      e->process(e, nullptr, host.outputPointers(), 256);
    }
    exitStrictly(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    FAIL() << "the audio path made a forbidden system call (signal " << WTERMSIG(status) << ")";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3 = no plug-in, 4 = no seccomp";
}

}  // namespace
}  // namespace korval::test
