// Every command that writes a file, run while its writes fail: under a
// file-size limit (SIGXFSZ ignored, so writes past it fail with EFBIG) and
// on a full disk (a small tmpfs of the child's own mount namespace, filled
// up). The old file must keep its bytes and nothing else may be left
// beside it. The same commands aimed at a pipe or a device write into it and
// leave it what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_fixture.h"
#include "tests/support/tool_run.h"
#include "tools/midi_file.h"

namespace korval::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

enum class Failure { kFileSizeLimit, kFullDisk };

constexpr int kNoPrivateMount = 77;

// What a run left: the tool's exit status and output, the target's bytes
// afterwards and every other entry in the target's folder tree.
struct Trial {
  int status = -1;
  std::string output;
  std::vector<std::uint8_t> after;
  std::vector<std::string> leftovers;
};

// Runs the tool with arguments in a child whose writes into disk fail. The
// child puts old at disk/target first; for a full disk it mounts a small
// tmpfs on disk in a mount namespace of its own (gone with the child), so
// it also reports what it sees there before it exits.
Trial runWhileWritesFail(Failure failure, const std::string& disk, const std::string& target,
                         const std::vector<std::uint8_t>& old, std::size_t sizeLimit,
                         const std::vector<std::string>& arguments, const std::string& report) {
  fs::create_directories(disk);
  fs::create_directories(report);
  const pid_t child = ::fork();
  if (child == 0) {
    if (failure == Failure::kFullDisk) {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        ::_exit(kNoPrivateMount);
    }
    fs::create_directories(fs::path(disk + "/" + target).parent_path());
    writeAll(disk + "/" + target, old);
    if (failure == Failure::kFullDisk) {
      const int fill = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const std::vector<char> block(4096, 'f');
      while (::write(fill, block.data(), block.size()) > 0) {
      }
      ::close(fill);
    }
    // A pipe, not a file, takes the tool's output: the size limit would
    // cut a file.
    const RunResult run = runTool(arguments, [&] {
      if (failure == Failure::kFileSizeLimit) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
    });
    const std::string& output = run.output;
    writeAll(report + "/output.txt", std::vector<std::uint8_t>(output.begin(), output.end()));
    writeAll(report + "/after", readAll(disk + "/" + target));
    std::ofstream listing(report + "/listing.txt");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(disk))
      if (!e.is_directory() && e.path().filename() != "filler")
        listing << fs::relative(e.path(), disk).string() << "\n";
    ::_exit(run.status >= 0 ? run.status : 126);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Trial t;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<std::uint8_t> output = readAll(report + "/output.txt");
  t.output.assign(output.begin(), output.end());
  t.after = readAll(report + "/after");
  std::ifstream listing(report + "/listing.txt");
  for (std::string line; std::getline(listing, line);)
    if (line != target) t.leftovers.push_back(line);
  return t;
}

// The files every case draws on: a library, a program and a song for
// render, a folder tree for pack.
class Inputs {
 public:
  Inputs() {
    const std::string tool = KORVAL_TOOL_PATH;
    program = library.folder / "kit.fxp";
    const std::string made = tool + " program new '" + program + "' --content '" +
                             library.contentFolder() + "' --pad '60=Drums/Kit/Loop 1' >/dev/null";
    EXPECT_EQ(std::system(made.c_str()), 0);
    song = library.folder / "song.mid";
    tools::MidiWriteTrack notes{{0, {0x90, 60, 100}}, {480, {0x80, 60, 0}}};
    EXPECT_TRUE(tools::writeMidiFile(song, tools::buildMidi(0, 480, {notes})));
    tree = library.folder / "tree";
    fs::create_directories(tree + "/Drums/Kit");
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((tree + "/Drums/Kit/loop.wav").c_str(), SFM_WRITE, &info);
    std::vector<short> frames(4000, 1234);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(f);
  }
  ProgramLibrary library;
  std::string program, song, tree;
};

struct WriteCase {
  const char* label;
  std::string target;     // below the disk folder
  std::size_t sizeLimit;  // bytes: below the new file, above anything else the run writes
  std::function<std::vector<std::string>(const Inputs&, const std::string& file)> arguments;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }
void PrintTo(Failure f, std::ostream* os) {
  *os << (f == Failure::kFullDisk ? "full disk" : "file-size limit");
}

const WriteCase kCases[] = {
    {"ProgramNew", "kit.fxp", 2048,
     [](const Inputs& in, const std::string& file) {
       return std::vector<std::string>{
           "program",        "new", file, "--content", in.library.contentFolder(), "--pad",
           "61=Bass/Sub/Low"};
     }},
    {"ProgramEdit", "kit.fxp", 2048,
     [](const Inputs& in, const std::string& file) {
       return std::vector<std::string>{"program", "edit",  in.program,     "--out",
                                       file,      "--set", "60:Volume=0.5"};
     }},
    {"Render", "song.wav", 64 * 1024,
     [](const Inputs& in, const std::string& file) {
       return std::vector<std::string>{
           "render", "--quiet", "--program", in.program,  "--midi",
           in.song,  "--out",   file,        "--content", in.library.contentFolder()};
     }},
    {"MidiDemo", "demo.mid", 64,
     [](const Inputs&, const std::string& file) {
       return std::vector<std::string>{"midi", "demo", file};
     }},
    {"Pack", "KORVAL-DEMO.zsn", 2048,
     [](const Inputs& in, const std::string& file) {
       return std::vector<std::string>{"pack", file, in.tree};
     }},
    {"Settings", "Moravelting/KORVAL Demo/settings.conf", 16,
     [](const Inputs& in, const std::string&) {
       return std::vector<std::string>{"settings", "--content", in.library.contentFolder()};
     }},
};

class FailedWrite : public ::testing::TestWithParam<std::tuple<WriteCase, Failure>> {};

TEST_P(FailedWrite, LeavesTheOldFileByteForByteAndNothingBesideIt) {
  const auto& [c, failure] = GetParam();
  Inputs inputs;
  const std::string disk = inputs.library.folder / "disk";
  // The settings command writes where the settings live.
  if (std::string(c.label) == "Settings") ::setenv("KORVAL_SETTINGS_DIR", disk.c_str(), 1);
  std::vector<std::uint8_t> old;
  const std::string oldText = std::string(c.label) == "Settings"
                                  ? std::string("ContentPath=/old/\n")
                                  : std::string("the user's earlier ") + c.label + " file\n";
  for (int i = 0; i < 150; ++i) old.insert(old.end(), oldText.begin(), oldText.end());
  if (std::string(c.label) == "Settings") old.assign(oldText.begin(), oldText.end());

  const Trial t = runWhileWritesFail(failure, disk, c.target, old, c.sizeLimit,
                                     c.arguments(inputs, disk + "/" + c.target),
                                     inputs.library.folder / "report");
  if (t.status == kNoPrivateMount) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(t.status, 1) << t.output;
  EXPECT_NE(t.output.find("cannot write"), std::string::npos) << t.output;
  EXPECT_TRUE(t.after == old) << c.label << ": the old file now has " << t.after.size()
                              << " bytes instead of its " << old.size();
  EXPECT_TRUE(t.leftovers.empty()) << c.label << " left " << t.leftovers.front();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FailedWrite,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(Failure::kFileSizeLimit, Failure::kFullDisk)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) +
             (std::get<1>(info.param) == Failure::kFullDisk ? "OnAFullDisk" : "UnderASizeLimit");
    });

// Takes everything written into a named pipe. The pipe is open for reading
// before the tool starts (so that the tool's open finds a reader), and held
// open for writing by the reader itself until finish, so that the reading
// thread sees the end only once the tool is done.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) {
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    keeper_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ::fcntl(reader_, F_SETFL, ::fcntl(reader_, F_GETFL) & ~O_NONBLOCK);
    thread_ = std::thread([this] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(reader_, buffer, sizeof(buffer))) > 0;)
        bytes_.insert(bytes_.end(), buffer, buffer + n);
    });
  }
  ~PipeReader() { finish(); }
  bool ready() const { return reader_ >= 0 && keeper_ >= 0; }
  const std::vector<std::uint8_t>& finish() {
    if (keeper_ >= 0) ::close(keeper_);
    keeper_ = -1;
    if (thread_.joinable()) thread_.join();
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
    return bytes_;
  }

 private:
  int reader_ = -1, keeper_ = -1;
  std::thread thread_;
  std::vector<std::uint8_t> bytes_;
};

mode_t kindAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

// The settings command's target is the settings file, whose reading comes
// first: the settings tests take it.
std::vector<WriteCase> writersOfAnyPath() {
  std::vector<WriteCase> cases;
  for (const WriteCase& c : kCases)
    if (std::string(c.label) != "Settings") cases.push_back(c);
  return cases;
}

class SpecialTarget : public ::testing::TestWithParam<WriteCase> {};

// A pipe gets the very bytes a file would have got, and stays a pipe.
TEST_P(SpecialTarget, APipeReceivesWhatAFileWouldHoldAndStaysAPipe) {
  const WriteCase& c = GetParam();
  Inputs inputs;
  const std::string folder = inputs.library.folder / "out";
  fs::create_directories(folder + "/file");
  const std::string file = folder + "/file/" + c.target;
  const RunResult plain = runTool(c.arguments(inputs, file));
  ASSERT_EQ(plain.status, 0) << plain.output;
  const std::vector<std::uint8_t> expected = readAll(file);
  ASSERT_FALSE(expected.empty());

  const std::string pipe = folder + "/" + c.target;
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  PipeReader reader(pipe);
  ASSERT_TRUE(reader.ready());
  const RunResult run = runTool(c.arguments(inputs, pipe));
  const std::vector<std::uint8_t>& got = reader.finish();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(kindAt(pipe), static_cast<mode_t>(S_IFIFO)) << c.label << " replaced the pipe";
  EXPECT_TRUE(got == expected) << c.label << ": the pipe received " << got.size()
                               << " bytes, a file holds " << expected.size();
  EXPECT_EQ(entriesOf(folder).size(), 2u) << "something was left beside the pipe";
}

// A device that refuses the bytes (as /dev/full does) is a failed command,
// and the device stays a device. The node is the test's own, made beside
// the target; without the right to make one, a link to /dev/full serves
// a user who could never replace that.
TEST_P(SpecialTarget, AFullDeviceFailsTheCommandAndStaysADevice) {
  const WriteCase& c = GetParam();
  Inputs inputs;
  const std::string folder = inputs.library.folder / "out";
  fs::create_directories(folder);
  const std::string device = folder + "/" + c.target;
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    if (::geteuid() == 0 || ::access("/dev/full", W_OK) != 0)
      GTEST_SKIP() << "no device node of its own here";
    fs::create_symlink("/dev/full", device);
  }
  const mode_t before = kindAt(device);
  const RunResult run = runTool(c.arguments(inputs, device));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("cannot write " + device), std::string::npos) << run.output;
  EXPECT_EQ(kindAt(device), before) << c.label << " replaced the device";
  EXPECT_EQ(entriesOf(folder).size(), 1u) << "something was left beside the device";
}

INSTANTIATE_TEST_SUITE_P(Commands, SpecialTarget, ::testing::ValuesIn(writersOfAnyPath()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korval::test
