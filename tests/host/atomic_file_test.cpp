// Replacing a file in one step: what the new file keeps of the old one, and
// what a failure leaves (the old bytes, nothing beside them).
#include "host/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_folder.h"

namespace korval::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int entries(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(AtomicFile, ReplacesTheContentsAndKeepsThePermissions) {
  ScratchFolder folder;
  const std::string path = folder / "kit.fxp";
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0640);
  const std::string text = "new contents";
  ASSERT_TRUE(replaceFileContents(path, text.data(), text.size()));
  EXPECT_EQ(contents(path), text);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(folder.path()), 1);
}

TEST(AtomicFile, ALinkKeepsPointingAtTheReplacedFile) {
  ScratchFolder folder;
  fs::create_directories(folder / "real");
  const std::string real = folder / "real/kit.fxp";
  const std::string link = folder / "kit.fxp";
  std::ofstream(real) << "old";
  fs::create_symlink("real/kit.fxp", link);
  ASSERT_TRUE(replaceFileContents(link, "new", 3));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(entries(folder / "real"), 1);
}

TEST(AtomicFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  ScratchFolder folder;
  const std::string path = folder / "song.wav";
  std::ofstream(path) << "the old song";
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("half of a new", 13));
    EXPECT_EQ(entries(folder.path()), 2);
    file.noteFailure(ENOSPC);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorText(),
              "cannot write " + path + ": the disk is full; the old file is unchanged");
  }
  EXPECT_EQ(contents(path), "the old song");
  EXPECT_EQ(entries(folder.path()), 1);
  {
    AtomicFile file;  // dropped without a commit
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("x", 1));
  }
  EXPECT_EQ(contents(path), "the old song");
  EXPECT_EQ(entries(folder.path()), 1);

  int error = 0;
  EXPECT_FALSE(replaceFileContents(folder / "missing/kit.fxp", "x", 1, &error));
  EXPECT_EQ(error, ENOENT);
}

// The longest target: a name of 255 characters (the file system's limit) on
// Linux, a whole path of 259 (MAX_PATH less its zero) on Windows.
TEST(AtomicFile, ANameAtTheFileSystemsLimitIsWritten) {
  ScratchFolder folder;
#if defined(_WIN32)
  const std::size_t nameLength = 259 - (folder.path().size() + 1) - 4;
#else
  const std::size_t nameLength = 251;
#endif
  const std::string path = folder / (std::string(nameLength, 'n') + ".fxp");
  ASSERT_TRUE(replaceFileContents(path, "new", 3));
  EXPECT_EQ(contents(path), "new");
  EXPECT_EQ(entries(folder.path()), 1);
}

#if !defined(_WIN32)
// What lstat says a path is: the test's pipes and devices must stay what
// they were, never become regular files.
mode_t kindAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A pipe is written into, not replaced; one that nothing reads from is
// refused before anything is written; a folder is refused.
TEST(AtomicFile, APipeReceivesTheContentsAndStaysAPipe) {
  ScratchFolder folder;
  const std::string pipe = folder / "out.fxp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  int error = 0;
  EXPECT_FALSE(replaceFileContents(pipe, "unread", 6, &error));
  EXPECT_EQ(error, ENXIO);
  {
    AtomicFile file;
    EXPECT_FALSE(file.open(pipe));
    EXPECT_EQ(file.errorText(), "cannot write " + pipe +
                                    ": it is a pipe that nothing reads from; nothing was written");
  }

  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string text = "the new program";
  EXPECT_TRUE(replaceFileContents(pipe, text.data(), text.size(), &error)) << error;
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof(got)), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(std::string(got), text);
  ::close(reader);
  EXPECT_EQ(kindAt(pipe), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(entries(folder.path()), 1);

  // A reader that goes away before the bytes come is a failure, not a
  // signal that ends this process.
  {
    const int leaving = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leaving, 0);
    AtomicFile file;
    ASSERT_TRUE(file.open(pipe));
    ASSERT_TRUE(file.write(text.data(), text.size()));
    ::close(leaving);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorNumber(), EPIPE);
  }

  fs::create_directories(folder / "kit.fxp");
  EXPECT_FALSE(replaceFileContents(folder / "kit.fxp", "x", 1, &error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_TRUE(fs::is_directory(folder / "kit.fxp"));
}

// A device that fails the write (/dev/full: no space, ever) is a failed
// commit, and the device stays a device. The device is a node of the
// test's own folder where this process may make one, else a link to
// /dev/full for a user who cannot replace that.
TEST(AtomicFile, AFullDeviceIsAFailureAndStaysADevice) {
  ScratchFolder folder;
  const std::string device = folder / "full";
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    if (::geteuid() == 0 || ::access("/dev/full", W_OK) != 0)
      GTEST_SKIP() << "no device node of its own here";
    fs::create_symlink("/dev/full", device);
  }
  AtomicFile file;
  ASSERT_TRUE(file.open(device)) << file.errorText();
  ASSERT_TRUE(file.write("a whole program", 15));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(file.errorNumber(), ENOSPC);
  struct stat info {};
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(entries(folder.path()), 1);
}
#endif

}  // namespace
}  // namespace korval::test
