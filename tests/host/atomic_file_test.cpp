// Replacing a file in one step: what the new file keeps of the old one, and
// what a failure leaves (the old bytes, nothing beside them).
#include "host/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace korval::test
