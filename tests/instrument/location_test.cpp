// The content location flow with a scripted message box and file dialog.
#include "host/platform/settings_store.h"
#include "tests/support/content_fixture.h"
#include "tests/support/instrument_fixture.h"

namespace korval::test {
namespace {

class LocationTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    engine = std::make_unique<Instrument>(&host);
  }
  void TearDown() override {
    engine.reset();
    ContentTest::TearDown();
  }
  std::string storedContentPath() {
    SettingsStore store(kSettingsKeyPath);
    char value[SettingsStore::kValueCapacity];
    return store.readString(kContentPathSetting, value, nullptr) ? value : "<none>";
  }
  // A new engine, as a host makes one, after the setting has been written.
  void restartWithSetting(const std::string& contentPath) {
    engine.reset();
    SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, contentPath.c_str());
    engine = std::make_unique<Instrument>(&host);
  }

  RecordingInstrumentHost host;
  std::unique_ptr<Instrument> engine;
};

// A content file of zeros (what a damaged disk can leave) is no library:
// the user is told as for a missing one and asked for the file.
TEST_F(LocationTest, AFileOfZerosIsToldAsAMissingLibrary) {
  writeFile(content / "KORVAL-DEMO.zsn", std::vector<std::uint8_t>(1 << 20));
  restartWithSetting(folderPath());
  engine->resume();
  EXPECT_FALSE(engine->libraryOpen());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "KORVAL critical error");
  EXPECT_EQ(dialog.requests.size(), 1u);
}

TEST_F(LocationTest, StoredSettingOpensWithoutAsking) {
  writeLibrary(smallLibrary());
  restartWithSetting(folderPath());
  EXPECT_STREQ(engine->contentFolder(), folderPath().c_str());
  engine->resume();
  EXPECT_EQ(engine->contentFound(), true);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(dialog.requests.empty());
}

// A settings file written by hand: Windows line ends, a folder without its
// trailing separator, or both, still find the library at the first resume.
TEST_F(LocationTest, HandWrittenSettingsFileOpensWithoutAsking) {
  writeLibrary(smallLibrary());
  struct Case {
    const char* label;
    std::string line;
  };
  const Case cases[] = {
      {"LF", "ContentPath=" + folderPath() + "\n"},
      {"CRLF", "Other=1\r\nContentPath=" + folderPath() + "\r\n"},
      {"no trailing slash", "ContentPath=" + content.path() + "\n"},
      {"CRLF, no trailing slash", "ContentPath=" + content.path() + "\r\n"},
      {"CR at the end of the file", "ContentPath=" + content.path() + "\r"},
  };
  for (const Case& c : cases) {
    engine.reset();
    messages.shown.clear();
    dialog.requests.clear();
    const std::string folder = settings / "Moravelting/KORVAL Demo";
    std::filesystem::create_directories(folder);
    writeFile(folder + "/settings.conf", std::vector<std::uint8_t>(c.line.begin(), c.line.end()));
    engine = std::make_unique<Instrument>(&host);
    engine->resume();
    EXPECT_TRUE(engine->libraryOpen()) << c.label;
    EXPECT_TRUE(messages.shown.empty()) << c.label;
    EXPECT_TRUE(dialog.requests.empty()) << c.label;
  }
}

TEST_F(LocationTest, ChoosingTheFileKeepsItsFolder) {
  writeLibrary(smallLibrary());
  dialog.answers.push_back(content / "KORVAL-DEMO.zsn");
  EXPECT_TRUE(engine->locateContent());
  EXPECT_EQ(engine->contentFound(), true);
  EXPECT_STREQ(engine->contentFolder(), folderPath().c_str());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "KORVAL critical error");
  EXPECT_EQ(messages.shown[0].text,
            "Couldn't locate KORVAL-DEMO.ZSN-file!\nPlease locate the file manually.");
  ASSERT_EQ(dialog.requests.size(), 1u);
  const ScriptedDialog::Request& r = dialog.requests[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.title, "Locate KORVAL-DEMO.ZSN-file");
  EXPECT_EQ(r.initialPath, "");
  ASSERT_EQ(r.types.size(), 1u);
  EXPECT_STREQ(r.types[0].name, "*.zsn");
  EXPECT_TRUE(dialog.returnPathWasEmptied);
  EXPECT_FALSE(engine->holdsAudio());

  // The destructor keeps the folder for the next instance.
  engine.reset();
  EXPECT_EQ(storedContentPath(), folderPath());
}

TEST_F(LocationTest, ChoosingAFileElsewhereAsksAgainUntilCancelled) {
  TempFolder elsewhere;
  writeFile(elsewhere / "notes.txt", {1, 2, 3});
  dialog.answers.push_back(elsewhere / "notes.txt");
  dialog.answers.push_back(elsewhere / "notes.txt");
  dialog.answers.push_back(std::nullopt);
  EXPECT_FALSE(engine->locateContent());
  EXPECT_EQ(messages.shown.size(), 3u);
  EXPECT_EQ(dialog.requests.size(), 3u);
  EXPECT_EQ(engine->contentSearchCancelled(), true);
  EXPECT_FALSE(engine->holdsAudio());
}

TEST_F(LocationTest, RetryFindsTheFileInTheChosenFolder) {
  TempFolder elsewhere;
  writeLibrary(smallLibrary());
  dialog.answers.push_back(elsewhere / "whatever.zsn");
  dialog.answers.push_back(content / "any-name.txt");
  EXPECT_TRUE(engine->locateContent());
  EXPECT_EQ(messages.shown.size(), 2u);
  EXPECT_STREQ(engine->contentFolder(), folderPath().c_str());
  EXPECT_FALSE(engine->holdsAudio());
}

TEST_F(LocationTest, CancelIsFinalForTheInstanceAndKeepsTheSetting) {
  // The setting names the content folder, where no library is yet.
  restartWithSetting(folderPath());
  dialog.answers.push_back(std::nullopt);
  engine->resume();
  EXPECT_EQ(engine->contentSearchCancelled(), true);
  EXPECT_EQ(engine->contentFound(), false);
  EXPECT_EQ(messages.shown.size(), 1u);

  // Neither a later resume nor a chunk asks again, even with a library in
  // place now.
  writeLibrary(smallLibrary());
  engine->resume();
  const ProgramData copy = engine->state();
  engine->setState(&copy, sizeof(copy));
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(dialog.requests.size(), 1u);
  EXPECT_FALSE(engine->locateContent());

  engine.reset();
  EXPECT_EQ(storedContentPath(), folderPath());
}

TEST_F(LocationTest, NoDialogAvailableGivesUp) {
  // The default dialog without a display: no selector can be created.
  setSystemFileDialog(nullptr);
  EXPECT_FALSE(engine->locateContent());
  EXPECT_EQ(engine->contentSearchCancelled(), true);
  setSystemFileDialog(&dialog);
}

TEST_F(LocationTest, OpenLibraryMakesSetChunkTouchNoFile) {
  writeLibrary(smallLibrary());
  ASSERT_TRUE(engine->useContentFolder(folderPath().c_str()));
  std::filesystem::remove(content / "KORVAL-DEMO.zsn");
  EXPECT_TRUE(engine->locateContent());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LocationTest, UnopenedLibraryIsNotWrittenBack) {
  restartWithSetting("/kept/");
  EXPECT_FALSE(engine->useContentFolder("/changed/"));
  engine.reset();
  EXPECT_EQ(storedContentPath(), "/kept/");
}

TEST(ShowError, FormatsIntoOneThousandAndTwentyFourCharacters) {
  ScriptedMessages messages;
  showError("error", "index: %d, Category: %d, SubCategory: %d, Sample: %d", 48, 0, 0, 0);
  const std::string longText(5000, 'x');
  showError("cap", "%s", longText.c_str());
  showError("cap", "100 percent, no format");
  ASSERT_EQ(messages.shown.size(), 3u);
  EXPECT_EQ(messages.shown[0].text, "index: 48, Category: 0, SubCategory: 0, Sample: 0");
  EXPECT_EQ(messages.shown[1].text.size(), 1023u);
  EXPECT_EQ(messages.shown[2].text, "100 percent, no format");
}

}  // namespace
}  // namespace korval::test
