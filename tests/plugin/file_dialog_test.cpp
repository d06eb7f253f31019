// The file dialog's request: filter splitting and the route through the
// host's selector or the system dialog.
#include "plugin/file_dialog.h"

#include "tests/support/content_fixture.h"

namespace korval::test {
namespace {

// Checks how a filter string is split into file types and which dialog a request ends up in. The
// parser cases call parseFilter directly. The run tests pass an effect whose host callback is
// HostSelector, while ScriptedDialog plays the system dialog by handing out queued answers and
// recording requests. Across them run answers 1 for a chosen path, 0 for a cancel and -1 when
// there is no dialog to show. HostSelector keeps its script in static members, so the fixture has
// to reset them before every test.
struct FilterCase {
  const char* name;
  const char* filter;
  std::vector<std::array<const char*, 3>> types;  // name, Mac type, extension
};

// A filter is a row of name and extension pairs split by bars. The last bar may be missing, but a
// name without an extension yields no type. Both texts made from an extension stop at seven
// characters: "abcdefghij" becomes ".abcdef", where the dot takes one place, and "abcdefg". A
// ninth pair is dropped.
const FilterCase kFilterCases[] = {
    {"programs", "KORVAL programs|fxp|", {{"KORVAL programs", ".fxp", "fxp"}}},
    {"content", "*.zsn|ZSN|", {{"*.zsn", ".ZSN", "ZSN"}}},
    {"two_types", "A|a|B|b|", {{"A", ".a", "a"}, {"B", ".b", "b"}}},
    {"no_final_separator", "A|a", {{"A", ".a", "a"}}},
    {"trailing_name_ignored", "A|a|orphan", {{"A", ".a", "a"}}},
    {"empty", "", {}},
    {"long_extension_cut", "X|abcdefghij|", {{"X", ".abcdef", "abcdefg"}}},
    {"at_most_eight",
     "1|a|2|b|3|c|4|d|5|e|6|f|7|g|8|h|9|i|",
     {{"1", ".a", "a"},
      {"2", ".b", "b"},
      {"3", ".c", "c"},
      {"4", ".d", "d"},
      {"5", ".e", "e"},
      {"6", ".f", "f"},
      {"7", ".g", "g"},
      {"8", ".h", "h"}}},
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, SplitsIntoTypes) {
  vst2::VstFileType types[FileDialog::kMaxFileTypes];
  const int n = FileDialog::parseFilter(GetParam().filter, types);
  // Stops the test on a wrong count, because the loop uses n to index the expected types as well.
  ASSERT_EQ(n, static_cast<int>(GetParam().types.size()));
  for (int i = 0; i < n; ++i) {
    EXPECT_STREQ(types[i].name, GetParam().types[i][0]);
    EXPECT_STREQ(types[i].macType, GetParam().types[i][1]);
    EXPECT_STREQ(types[i].dosType, GetParam().types[i][2]);
    // The DOS and Unix types both hold the bare extension; only the Mac type carries the dot.
    EXPECT_STREQ(types[i].unixType, GetParam().types[i][2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays the host. The effect takes a plain function as its callback, which has no object to keep
// state in, so the script and the counters are static.
struct HostSelector {
  // The host's canDo answer to "openFileSelector": 1 yes, -1 no, 0 unknown.
  static inline vst2::intptr canOpen = 0;
  static inline bool fillWithoutZero = false;
  // What the host adds to sizeReturnPath as it answers.
  static inline vst2::int32 sizeRaise = 0;
  static inline std::string answer;
  static inline int opened = 0, closed = 0;
  static vst2::intptr callback(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr,
                               void* ptr, float) {
    switch (opcode) {
      case vst2::audioMasterVersion:
        return 2400;
      case vst2::audioMasterCanDo:
        return std::strcmp(static_cast<char*>(ptr), "openFileSelector") == 0 ? canOpen : 0;
      case vst2::audioMasterOpenFileSelector: {
        // Counted before the answer is looked at, so an opening that the user cancels counts too.
        ++opened;
        auto* request = static_cast<vst2::VstFileSelect*>(ptr);
        // An empty answer stands for a cancel: the request is left untouched.
        if (answer.empty()) return 0;
        // Raised before the path is written, so the caller finds the larger size in its request
        // afterwards.
        request->sizeReturnPath += sizeRaise;
        if (fillWithoutZero) {
          // Fills every byte the request offers and leaves no room for a closing zero.
          std::memset(request->returnPath, 'a', static_cast<std::size_t>(request->sizeReturnPath));
          return 1;
        }
        std::snprintf(request->returnPath, request->sizeReturnPath, "%s", answer.c_str());
        return 1;
      }
      case vst2::audioMasterCloseFileSelector:
        ++closed;
        return 1;
      default:
        return 0;
    }
  }
};

class FileDialogRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static members outlive a test, so one test's script and counts would otherwise leak into the
    // next.
    HostSelector::canOpen = 0;
    HostSelector::fillWithoutZero = false;
    HostSelector::sizeRaise = 0;
    HostSelector::answer.clear();
    HostSelector::opened = HostSelector::closed = 0;
  }
  // No test hands this to FileDialog, yet run's requests arrive here: the system dialog is a
  // shared setting, the one setSystemFileDialog changes.
  ScriptedDialog system;
  vst2::AudioEffectX effect{&HostSelector::callback, 1, 0};
};

TEST_F(FileDialogRunTest, SystemDialogGetsTheRequest) {
  FileDialog dialog(effect);
  dialog.setInitialPath("/start");
  system.answers.push_back("/tmp/x.fxp");
  // The old text shows whether the buffer is emptied before the system dialog sees it, which
  // returnPathWasEmptied checks below.
  char result[FileDialog::kPathCapacity] = "stale";
  EXPECT_EQ(dialog.run(result, "Save program", "KORVAL programs|fxp|", true), 1);
  EXPECT_STREQ(result, "/tmp/x.fxp");
  ASSERT_EQ(system.requests.size(), 1u);
  EXPECT_TRUE(system.requests[0].save);
  EXPECT_EQ(system.requests[0].title, "Save program");
  EXPECT_EQ(system.requests[0].initialPath, "/start");
  EXPECT_TRUE(system.returnPathWasEmptied);

  dialog.setInitialPath(nullptr);
  EXPECT_EQ(dialog.run(result, "t", "", false), 0);  // nothing queued: cancel
  // A cancel leaves an empty string, not the path from the run before.
  EXPECT_STREQ(result, "");
  EXPECT_EQ(system.requests[1].initialPath, "");
}

TEST_F(FileDialogRunTest, HostSelectorComesFirst) {
  HostSelector::canOpen = 1;
  HostSelector::answer = "/host/chosen.zsn";
  FileDialog dialog(effect);
  char result[FileDialog::kPathCapacity];
  EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), 1);
  EXPECT_STREQ(result, "/host/chosen.zsn");
  EXPECT_EQ(HostSelector::opened, 1);
  // A selector that was opened must also be closed, once for each opening.
  EXPECT_EQ(HostSelector::closed, 1);
  EXPECT_TRUE(system.requests.empty());

  HostSelector::answer.clear();  // the user cancels the host's selector
  EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), 0);
}

// Only a host's yes counts: its no (-1) and its "don't know" (0) leave the
// choice to the system dialog.
TEST_F(FileDialogRunTest, AHostThatSaysNoOrDoesNotKnowIsNotAsked) {
  // The host has a path ready, so asking it by mistake would show in both the result and the
  // opened count.
  HostSelector::answer = "/host/chosen.zsn";
  for (const vst2::intptr canOpen : {-1, 0}) {
    SCOPED_TRACE(canOpen);
    HostSelector::canOpen = canOpen;
    system.requests.clear();
    system.answers.push_back("/system/chosen.zsn");
    FileDialog dialog(effect);
    char result[FileDialog::kPathCapacity];
    EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), 1);
    EXPECT_STREQ(result, "/system/chosen.zsn");
    EXPECT_EQ(system.requests.size(), 1u);
    EXPECT_EQ(HostSelector::opened, 0);
  }
}

// A host that writes a larger size back into the request has not made the
// buffer larger: nothing is written past the 260 bytes handed over.
TEST_F(FileDialogRunTest, ASizeTheHostWritesBackIsNotTrusted) {
  HostSelector::canOpen = 1;
  HostSelector::answer = "/host/chosen.zsn";
  HostSelector::sizeRaise = 16;
  FileDialog dialog(effect);
  // The 32 extra bytes are a guard zone filled with 'z'. If run placed a closing zero by the
  // raised size, it would land at 260 + 16 - 1 = 275, inside this zone, and the last check would
  // fail.
  char result[FileDialog::kPathCapacity + 32];
  std::memset(result, 'z', sizeof(result));
  EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), 1);
  EXPECT_STREQ(result, "/host/chosen.zsn");
  EXPECT_EQ(std::string(result + FileDialog::kPathCapacity, 32), std::string(32, 'z'));
}

TEST_F(FileDialogRunTest, AHostPathWithoutItsZeroIsCutAtTheBuffersEnd) {
  HostSelector::canOpen = 1;
  HostSelector::answer = "x";
  HostSelector::fillWithoutZero = true;
  FileDialog dialog(effect);
  char result[FileDialog::kPathCapacity + 16];
  std::memset(result, 'z', sizeof(result));
  EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), 1);
  // The host filled the whole buffer with 'a'; run gives up the last byte for the zero, which
  // leaves 259 characters of 260.
  EXPECT_EQ(std::strlen(result), static_cast<std::size_t>(FileDialog::kPathCapacity - 1));
}

TEST_F(FileDialogRunTest, HeadlessDefaultDialogAnswersNoSelector) {
  // With neither variable set, the default dialog finds no display to open on.
  clearEnvironment("DISPLAY");
  clearEnvironment("WAYLAND_DISPLAY");
  // Null puts the default dialog in place of the scripted one, and the call returns the one it
  // replaced so that it can be put back.
  SystemFileDialog* previous = setSystemFileDialog(nullptr);
  FileDialog dialog(effect);
  char result[FileDialog::kPathCapacity];
  // -1 keeps "no dialog available" apart from a cancel, which is 0. EXPECT lets the test go on
  // after a failure, so the previous dialog is restored either way.
  EXPECT_EQ(dialog.run(result, "t", "*.zsn|ZSN|", false), -1);
  setSystemFileDialog(previous);
}

}  // namespace
}  // namespace korval::test
