// The settings file that stands in for the registry key.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "host/platform/settings_store.h"
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

// Drives a SettingsStore against a real file in a temporary folder and checks both the raw file
// and what reading gives back. SetUp points KORVAL_SETTINGS_DIR at the folder only after the store
// member has been constructed, and some tests change the environment again, so the store has to
// find its location when it is used, not when it is built. The parameterised suite reuses the same
// fixture to put something other than a plain short file at the settings path.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KORVAL_SETTINGS_DIR", base.path().c_str(), 1); }
  std::string file() const { return base / "Moravelting/KORVAL Demo/settings.conf"; }
  std::string contents() const {
    std::ifstream in(file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Joins the returned flag and the text so that one comparison checks both. The buffer is read
  // after a failure too, so readString must leave a terminated text there every time: the
  // fallback, or an empty text when the fallback is null.
  std::string read(const char* name, const char* fallback = "default") {
    char value[SettingsStore::kValueCapacity];
    const bool ok = store.readString(name, value, fallback);
    return std::string(ok ? "ok:" : "failed:") + value;
  }

  TempFolder base;
  // The instrument's key: the file lies under its last two names.
  SettingsStore store{"Software\\Moravelting\\KORVAL Demo\\"};
};

TEST_F(SettingsTest, RoundTripThroughTheMappedFile) {
  EXPECT_EQ(read("ContentPath"), "failed:default");
  ASSERT_TRUE(store.writeString("ContentPath", "/home/user/Content/"));
  EXPECT_EQ(contents(), "ContentPath=/home/user/Content/\n");
  EXPECT_EQ(read("ContentPath"), "ok:/home/user/Content/");
  EXPECT_EQ(read("Other", nullptr), "failed:");
}

TEST_F(SettingsTest, ReplaceKeepsOtherValuesAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(store.writeString("A", "1"));
  ASSERT_TRUE(store.writeString("ContentPath", "/old/"));
  ASSERT_TRUE(store.writeString("ContentPath", "/new/"));
  EXPECT_EQ(contents(), "A=1\nContentPath=/new/\n");
  // A temporary file left beside the settings after a replacement would raise this count to 2.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(base / "Moravelting/KORVAL Demo")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, TextsWithLineBreaksStayOnTheirLine) {
  // The backslash is followed by a plain letter, so a reader that mistakes it for the start of an
  // escaped line break would change the text.
  ASSERT_TRUE(store.writeString("ContentPath", "/odd\nname\\with\rbreaks/"));
  ASSERT_TRUE(store.writeString("B", "2"));
  EXPECT_EQ(read("ContentPath"), "ok:/odd\nname\\with\rbreaks/");
  EXPECT_EQ(read("B"), "ok:2");
}

TEST_F(SettingsTest, EmptyTextIsNeverWritten) {
  ASSERT_TRUE(store.writeString("ContentPath", "/kept/"));
  EXPECT_FALSE(store.writeString("ContentPath", ""));
  EXPECT_EQ(read("ContentPath"), "ok:/kept/");
}

TEST_F(SettingsTest, ValueLongerThanTheBufferReadsAsFailureWithTheDefault) {
  // 258 characters is the longest text that reads back. The 259-character one is still written
  // successfully, so the limit shows on reading, and a text that is too long gives the fallback
  // instead of a shortened value.
  const std::string fits(258, 'f');
  const std::string tooLong(259, 'g');
  ASSERT_TRUE(store.writeString("Fits", fits.c_str()));
  ASSERT_TRUE(store.writeString("Long", tooLong.c_str()));
  EXPECT_EQ(read("Fits"), "ok:" + fits);
  EXPECT_EQ(read("Long"), "failed:default");
}

TEST_F(SettingsTest, UnwritableBaseFailsQuietly) {
  ::setenv("KORVAL_SETTINGS_DIR", "/proc/korval-cannot-write-here", 1);
  EXPECT_FALSE(store.writeString("ContentPath", "/x/"));
  EXPECT_EQ(read("ContentPath"), "failed:default");
}

TEST_F(SettingsTest, FallsBackToXdgConfigHome) {
  TempFolder xdg;
  ::unsetenv("KORVAL_SETTINGS_DIR");
  ::setenv("XDG_CONFIG_HOME", xdg.path().c_str(), 1);
  ASSERT_TRUE(store.writeString("ContentPath", "/x/"));
  EXPECT_TRUE(std::filesystem::exists(xdg / "Moravelting/KORVAL Demo/settings.conf"));
}

// A settings file that is no regular file of a few lines reads as no
// settings at once (a device that never ends, a pipe nobody writes into, a
// folder, a file with a line of a megabyte before the value), and is never
// written over: what the user put there stays.
struct OddFile {
  const char* label;
  // Runs once the folder exists. A failed assertion in here only leaves the function; the lstat
  // check in the test then stops it.
  std::function<void(const std::string& path)> make;
};

void PrintTo(const OddFile& c, std::ostream* os) { *os << c.label; }

class OddSettingsFile : public SettingsTest, public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddSettingsFile, ReadsAsNoSettingsAndIsLeftAsItIs) {
  std::filesystem::create_directories(base / "Moravelting/KORVAL Demo");
  GetParam().make(file());
  struct stat before {};
  // lstat looks at the link itself, where stat would follow it to the device and miss a link
  // replaced by a file.
  ASSERT_EQ(::lstat(file().c_str(), &before), 0);
  EXPECT_EQ(read("ContentPath"), "failed:default");
  EXPECT_FALSE(store.writeString("ContentPath", "/new/"));
  struct stat after {};
  ASSERT_EQ(::lstat(file().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // A new file renamed over the old one could match in mode and size, but not in inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddSettingsFile,
    ::testing::Values(
        OddFile{
            "LinkToDevZero",
            [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        OddFile{"PipeNobodyWritesInto",
                [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        OddFile{"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        OddFile{"MegabyteLineBeforeTheValue",
                [](const std::string& path) {
                  // The file holds a well-formed ContentPath line after 1048576 filler characters,
                  // so reading the default shows that the whole file was turned down.
                  std::ofstream(path)
                      << "Junk=" << std::string(1 << 20, 'j') << "\nContentPath=/lib/\n";
                }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korval::test
