// Every command of the korval tool answers --help with its own usage on
// standard output, and exit status 0, whatever else it would need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace korval::test {
namespace {

TEST(ToolHelp, EveryCommandPrintsItsUsage) {
  struct Case {
    std::vector<std::string> arguments;
    const char* usage;
  };
  const Case cases[] = {
      {{"--help"}, "usage: korval <command>"},
      {{"probe", "--help"}, "usage: korval probe"},
      {{"pack", "--help"}, "usage: korval pack"},
      {{"info", "--help"}, "usage: korval info"},
      {{"render", "--help"}, "usage: korval render"},
      {{"program", "--help"}, "usage: korval program"},
      {{"program", "show", "--help"}, "usage: korval program"},
      {{"midi", "--help"}, "usage: korval midi"},
      {{"midi", "demo", "--help"}, "usage: korval midi"},
      {{"settings", "--help"}, "usage: korval settings"},
      {{"settings", "-h"}, "usage: korval settings"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    const RunResult r = runTool(c.arguments);
    EXPECT_EQ(r.status, 0) << shown << "\n" << r.output;
    EXPECT_NE(r.output.find(c.usage), std::string::npos) << shown << "\n" << r.output;
  }
}

// A usage mistake still shows the usage, with a failing status.
TEST(ToolHelp, AMistakeStillFails) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"probe", "--nonsense"}, {"info"}, {"midi"}, {"settings", "--nonsense"}, {"pack"}}) {
    const RunResult r = runTool(arguments);
    EXPECT_EQ(r.status, 2) << arguments[0] << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: korval " + arguments[0]), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace korval::test
