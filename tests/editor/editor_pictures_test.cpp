// The editor of the built instrument with the demo library loaded and a
// kit pad selected, collapsed and expanded, at scale 1 and 2. With
// KORVAL_PICTURE_DIR set (the korval-editor-pictures target) the pictures
// are written there for the documentation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/player_editor.h"
#include "host/gui/frame.h"
#include "host/gui/headless_window.h"
#include "host/platform/settings_store.h"
#include "plugin/engine.h"
#include "tests/support/scratch_folder.h"
#include "tools/demo_library.h"
#include "tools/zsn_writer.h"

namespace korval::test {
namespace {

// The least a host can answer: its version, and 0 to all other opcodes.
vst2::intptr pictureHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*,
                         float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

CPoint middle(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The parameter is the UI scale. Each run gets its own scratch folder, settings and plugin; the
// encoded library alone is shared.
class EditorPictures : public ::testing::TestWithParam<int> {
 protected:
  // The demo library takes seconds to make: once for the suite.
  static void SetUpTestSuite() { demo = new auto(tools::encodeZsn(tools::buildDemoLibrary())); }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    ::setenv("KORVAL_SETTINGS_DIR", scratch.path().c_str(), 1);
    std::string error;
    // Library, settings and scale are all in place before the plugin is constructed, so it starts
    // up with them.
    ASSERT_TRUE(tools::writeFileAtomically(scratch / kContentFileNames[0], *demo, error)) << error;
    // Comes after KORVAL_SETTINGS_DIR is set, so the path is stored among the scratch settings.
    // The stored folder ends in a slash.
    SettingsStore(kSettingsKeyPath)
        .writeString(kContentPathSetting, (scratch.path() + "/").c_str());
    ::setenv("KORVAL_UI_SCALE", std::to_string(GetParam()).c_str(), 1);
    plugin = new PlayerPlugin(&pictureHost);
    plugin->resume();
    editor = playerEditorOf(plugin->getEditor());
    ASSERT_NE(editor, nullptr);
  }
  void TearDown() override {
    // The editor was obtained from the plugin and is not deleted separately. If SetUp() stopped
    // early, plugin is still null and the delete does nothing.
    delete plugin;
    ::setenv("KORVAL_UI_SCALE", "1", 1);
    ::unsetenv("KORVAL_SETTINGS_DIR");
  }
  // Clicks go in layout pixels; the window takes them in its own.
  void click(CPoint p, int buttons = kLButton, int times = 1) {
    const double s = editor->getUiScale();
    const CPoint at(static_cast<int>(p.x * s), static_cast<int>(p.y * s));
    // Repeated clicks go in with no idle between them, which makes two of them a double click.
    for (int i = 0; i < times; ++i) window->click(at, buttons);
    editor->idle();
    // A move with no buttons lets the modifiers of the click go again.
    window->move(at, 0);
    editor->idle();
  }
  // An empty variable counts as unset; the pictures then go to the scratch folder.
  std::string pictureFolder() const {
    const char* dir = std::getenv("KORVAL_PICTURE_DIR");
    return dir && *dir ? dir : scratch.path();
  }

  // The call inside decltype is never run; it just gives the type that encodeZsn() returns.
  static inline decltype(tools::encodeZsn(tools::ZsnLibrary{}))* demo = nullptr;
  ScratchFolder scratch{"korval-editor-pictures"};
  PlayerPlugin* plugin = nullptr;
  PlayerEditor* editor = nullptr;
  HeadlessWindow* window = nullptr;
};

TEST_P(EditorPictures, DemoLibraryWithASelectedPad) {
  const int scale = GetParam();
  ASSERT_TRUE(editor->open(nullptr));
  // click() works through this pointer, so it has to be set before the first click.
  window = editor->getFrame()->headless();
  editor->idle();
  // Expand, open the first category and subcategory, put its second loop
  // on the first kit key and select that key.
  click(middle(editor->panelBar()->getViewSize()));
  ASSERT_TRUE(editor->isExpanded());
  // Both double clicks hit row 0: after the first one the same list shows the subcategories.
  click(middle(editor->contentList()->cellRect(0)), kLButton, 2);
  click(middle(editor->contentList()->cellRect(0)), kLButton, 2);
  // Row 1 is used next, so there must be at least two.
  ASSERT_GT(editor->samplesList()->rowCount(), 1);
  const CRect row = editor->samplesList()->cellRect(1);
  click(CPoint(row.right - 8, middle(row).y), kLButton, 2);
  const layout::Box key = layout::keyBox(0);
  click(CPoint((key.left + key.right) / 2, key.bottom - 4), kLButton | kControl);
  // The first kit key stands for pad 24.
  ASSERT_EQ(editor->currentPad(), 24);
  EXPECT_EQ(editor->key(0)->getState(), KeyButton::kSelected);
  EXPECT_TRUE(editor->loopDisplay()->hasWaveform());
  EXPECT_STRNE(editor->infoText(), "NO ZSN-FILE LOADED!");
  // Lets pending changes be drawn before the picture is taken.
  for (int i = 0; i < 3; ++i) editor->idle();

  char suffix[16];
  if (scale == 1)
    std::snprintf(suffix, sizeof suffix, ".png");
  else
    std::snprintf(suffix, sizeof suffix, "@%dx.png", scale);
  const std::string expanded = pictureFolder() + "/editor-expanded" + suffix;
  ASSERT_TRUE(editor->getFrame()->snapshot(expanded.c_str())) << expanded;
  EXPECT_EQ(editor->getFrame()->picture().height, 579 * scale);

  click(middle(editor->panelBar()->getViewSize()));
  ASSERT_FALSE(editor->isExpanded());
  for (int i = 0; i < 3; ++i) editor->idle();
  const std::string collapsed = pictureFolder() + "/editor-collapsed" + suffix;
  ASSERT_TRUE(editor->getFrame()->snapshot(collapsed.c_str())) << collapsed;
  // At scale 2 this is 1070 by 788; collapsing changes the height and leaves the width.
  EXPECT_EQ(editor->getFrame()->picture().width, 535 * scale);
  EXPECT_EQ(editor->getFrame()->picture().height, 394 * scale);
  editor->close();
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorPictures, ::testing::Values(1, 2));

}  // namespace
}  // namespace korval::test
