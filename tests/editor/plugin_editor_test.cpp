// The editor as the plug-in makes it: the has-editor flag, the wait cursor
// while a sample is prepared, the host's wheel through vendorSpecific, and
// the last played note, which reaches the editor only while it is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/player_editor.h"
#include "host/gui/frame.h"
#include "host/gui/headless_window.h"
#include "plugin/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_environment.h"

namespace korval::test {
namespace {

// The plug-in runs here without a real window: the fixture builds it, takes the editor it made,
// and openEditor opens that on a headless window. Calls enter on the plug-in's side, as cursor
// changes, wheel messages or MIDI followed by block, and the results are read from the window, the
// editor or the instrument. A test must call openEditor before it uses window, which stays null
// until then.
constexpr vst2::int32 kWheelA = vst2::fourCC('s', 't', 'C', 'A');
constexpr vst2::intptr kWheelB = vst2::fourCC('W', 'h', 'e', 'e');

class PluginEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the plug-in is built, so that the fixed mouse points used below hold at scale 1.
    setEnvironment("KORVAL_UI_SCALE", "1");
    plugin = std::make_unique<PlayerPlugin>(&testHostCallback);
    editor = playerEditorOf(plugin->getEditor());
    ASSERT_NE(editor, nullptr);
  }
  void openEditor() {
    ASSERT_TRUE(editor->open(nullptr));
    window = editor->getFrame()->headless();
    editor->idle();
  }
  void block() {
    std::vector<float> buffers(8 * 64, 0.0f);
    float* outs[8];
    // One buffer holds the eight channels end to end, 64 samples each, so channel 2 starts at
    // sample 128.
    for (int c = 0; c < 8; ++c) outs[c] = &buffers[static_cast<std::size_t>(c * 64)];
    plugin->process(nullptr, outs, 64);
  }

  std::unique_ptr<PlayerPlugin> plugin;
  PlayerEditor* editor = nullptr;
  HeadlessWindow* window = nullptr;
};

// 0x131 is the VST 2 editor bit 0x1 plus replacing 0x10, program chunks 0x20 and synth 0x100.
TEST_F(PluginEditor, HasAnEditorFlagged) { EXPECT_EQ(plugin->getAeffect()->flags, 0x131); }

TEST_F(PluginEditor, WaitCursorWhileOpenOnly) {
  plugin->setEditorCursor(1);  // closed: nothing to show it on
  openEditor();
  EXPECT_EQ(window->cursor(), 0);
  plugin->setEditorCursor(1);
  EXPECT_EQ(window->cursor(), 1);
  plugin->setEditorCursor(0);
  EXPECT_EQ(window->cursor(), 0);
}

TEST_F(PluginEditor, HostWheelGoesToTheViewUnderTheMouse) {
  EXPECT_EQ(plugin->vendorSpecific(kWheelA, kWheelB, nullptr, -1.0f), 0);  // closed
  openEditor();
  // Calls the panel bar's handler directly instead of clicking; the list points at y = 480 need
  // the expanded editor.
  editor->valueChanged(nullptr, editor->panelBar());
  ASSERT_TRUE(editor->isExpanded());
  struct Case {
    const char* name;
    CPoint where;
    vst2::int32 a;
    vst2::intptr b;
    vst2::intptr answer;
  };
  const Case cases[] = {
      {"over the content list", CPoint(100, 480), kWheelA, kWheelB, 1},
      {"over the samples list", CPoint(300, 480), kWheelA, kWheelB, 1},
      {"over the panel", CPoint(5, 300), kWheelA, kWheelB, 0},
      {"other selectors", CPoint(100, 480), kWheelA, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wheel call carries no position, so the mouse has to be in place before it.
    window->move(c.where, 0);
    editor->idle();
    EXPECT_EQ(plugin->vendorSpecific(c.a, c.b, nullptr, -1.0f), c.answer);
  }
}

TEST_F(PluginEditor, LastPlayedNoteReachesTheEditorOnlyWhileOpen) {
  sendMidiTo(*plugin, {{0, 0x90, 45, 100}});
  block();
  EXPECT_EQ(plugin->instrument().channel().lastNote(), -1) << "written while closed";
  openEditor();
  sendMidiTo(*plugin, {{0, 0x90, 47, 100}});
  block();
  EXPECT_EQ(plugin->instrument().channel().lastNote(), 47);
  // The radar (on by default) follows it at the next idle.
  editor->idle();
  // Note 47 selects pad 11, which is 36 lower.
  EXPECT_EQ(editor->currentPad(), 11);
  editor->close();
  sendMidiTo(*plugin, {{0, 0x90, 49, 100}});
  block();
  EXPECT_EQ(plugin->instrument().channel().lastNote(), 47);
}

}  // namespace
}  // namespace korval::test
