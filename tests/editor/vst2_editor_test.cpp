// The VST 2 seam of the kit's editor: it registers with the effect, hands
// the host's editor calls on, and turns what the kit asks of its host into
// host callbacks.
#include "plugin/vst2_editor.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace korval::test {
namespace {

// A recording host callback stands at one end and a counting editor at the other, with the seam
// under test between them. Host calls go in through the effect's dispatcher and are checked on the
// editor; the kit's requests go in through EditorHost and are checked in the recorded calls. The
// record and the resize answer are static, because the callback is a plain function without an
// object, so SetUp resets both for each test.
struct SeamHost {
  static inline std::vector<std::pair<vst2::int32, vst2::int32>> calls;  // opcode, index
  static inline bool canSizeWindow = false;
  static vst2::intptr callback(vst2::AEffect*, vst2::int32 opcode, vst2::int32 index, vst2::intptr,
                               void* ptr, float) {
    calls.push_back({opcode, index});
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterCanDo && ptr)
      return canSizeWindow && std::string_view(static_cast<const char*>(ptr)) == "sizeWindow";
    // Answers yes even while canSizeWindow is false, so a refused resize in the tests comes from
    // the canDo answer and not from this one.
    if (opcode == vst2::audioMasterSizeWindow) return 1;
    return 0;
  }
  static int count(vst2::int32 opcode) {
    int n = 0;
    for (const auto& c : calls) n += c.first == opcode;
    return n;
  }
};

class OpenCounter : public AEffGUIEditor {
 public:
  // The rectangle's order is top, left, bottom, right: 394 high and 535 wide.
  explicit OpenCounter(EditorHost* host) : AEffGUIEditor(host) { rect = {0, 0, 394, 535}; }
  bool open(void* parent) override {
    ++opened;
    return AEffGUIEditor::open(parent);
  }
  int opened = 0;
};

class Vst2EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The effect is a member, built before SetUp runs, so this also drops whatever its constructor
    // asked the host.
    SeamHost::calls.clear();
    SeamHost::canSizeWindow = false;
    seam = new Vst2Editor(&effect);
    editor = new OpenCounter(seam);
    seam->attach(editor);
  }
  vst2::intptr dispatch(vst2::int32 opcode, void* ptr = nullptr) {
    return effect.getAeffect()->dispatcher(effect.getAeffect(), opcode, 0, 0, ptr, 0.0f);
  }

  vst2::AudioEffectX effect{&SeamHost::callback, 1, 1};
  Vst2Editor* seam = nullptr;     // owned by the effect
  OpenCounter* editor = nullptr;  // owned by the seam
};

TEST_F(Vst2EditorTest, RegistersWithTheEffectAndHandsTheEditorCallsOn) {
  EXPECT_TRUE(effect.getAeffect()->flags & vst2::effFlagsHasEditor);
  EXPECT_EQ(effect.getEditor(), seam);
  vst2::ERect* r = nullptr;
  ASSERT_EQ(dispatch(vst2::effEditGetRect, &r), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->right, 535);
  EXPECT_EQ(r->bottom, 394);
  // Only this variable's address is used, as the parent window whose pointer must come back from
  // getSystemWindow.
  int window = 0;
  EXPECT_EQ(dispatch(vst2::effEditOpen, &window), 1);
  EXPECT_EQ(editor->opened, 1);
  EXPECT_EQ(editor->getSystemWindow(), &window);
  dispatch(vst2::effEditClose);
  EXPECT_EQ(editor->getSystemWindow(), nullptr);
}

TEST_F(Vst2EditorTest, WhatTheKitAsksBecomesHostCallbacks) {
  // Called through the interface, as the kit's editor sees its host.
  EditorHost& host = *seam;
  host.beginEdit(7);
  host.endEdit(7);
  host.hostIdle();
  EXPECT_EQ(SeamHost::calls,
            (std::vector<std::pair<vst2::int32, vst2::int32>>{{vst2::audioMasterBeginEdit, 7},
                                                              {vst2::audioMasterEndEdit, 7},
                                                              {vst2::audioMasterIdle, 0}}));

  // The window is resized by a host that says it can, and only then.
  for (const bool can : {false, true}) {
    // Cleared each round so that the count covers one resize; a canDo question is recorded too,
    // which is why only size requests are counted.
    SeamHost::calls.clear();
    SeamHost::canSizeWindow = can;
    EXPECT_EQ(host.resizeWindow(535, 579), can);
    EXPECT_EQ(SeamHost::count(vst2::audioMasterSizeWindow), can ? 1 : 0);
  }
}

}  // namespace
}  // namespace korval::test
