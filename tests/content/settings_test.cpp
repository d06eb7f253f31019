// The settings file that stands in for the registry key.
#include <fstream>
#include <sstream>

#include "host/platform/settings_store.h"
#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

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
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(base / "Moravelting/KORVAL Demo")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, TextsWithLineBreaksStayOnTheirLine) {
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

}  // namespace
}  // namespace korval::test
