// The controls in a real X window: a private Xvfb, the kit's frame in a
// host window, and a user's hand through XTEST: clicks, drags, the right
// button and modifier keys held down, all arriving as X events.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/gui/x11_test_host.h"
#include "tests/support/controls_test_support.h"

namespace korval {
namespace {

using test::KeyboardLayout;
using test::RecordingDrops;
using test::RecordingListener;

// Fixture for the tests below: one X server and host window serve the whole suite, while each test
// opens its own editor in that window. Input sent through host reaches a control when the editor
// idles, so a test sends it and then waits with idleUntil() for the effect.
class X11Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host = new X11TestHost(); }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
  }
  void SetUp() override {
    // A skip here still runs TearDown(), which therefore asks ok() again before it touches the
    // editor.
    if (!host->ok()) GTEST_SKIP() << "no X server for the test: " << host->reason();
    // The call log is static and outlives a test; the drag test counts exact begin and end edits
    // in it.
    test::RecordingHost::calls.clear();
    effect = std::make_unique<test::TestEffect>();
    editor = new test::TestEditor(effect.get(), 535, 579);
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host->window())));
    frame = editor->getFrame();
    back = new CBitmap(132);
    frame->setBackground(back);
    CBitmap* handle = new CBitmap(141);
    fader = new FaderControl(CRect(175, 82, 199, 167), &listener, 10, handle, back, CPoint(175, 82),
                             &pad);
    // Gives up the test's own reference once the fader has the handle. The one to back is held
    // until TearDown(), because tests hand it to further views.
    handle->forget();
    frame->addView(fader);
    layout = std::make_unique<KeyboardLayout>(frame, &listener, &drops);
    // Input sent before the window is on screen would not reach it, so the tests start after the
    // first expose.
    ASSERT_TRUE(idleUntil([&] { return frame->exposeCount() > 0; })) << "no expose arrived";
  }
  void TearDown() override {
    if (!host->ok()) return;
    editor->close();
    back->forget();
    host->sync();
  }
  // Idles, checks, then syncs, until done() holds or three seconds are over. A condition that is
  // met at once returns after a single idle; false means the time ran out.
  template <class Done>
  bool idleUntil(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      editor->idle();
      if (done()) return true;
      host->sync();
    }
    return false;
  }
  // Moves the pointer and lets the editor take what arrived.
  void moveTo(int x, int y) {
    host->moveTo(x, y);
    // Waiting for this exact position keeps moves apart: one is handled before the next is sent,
    // so a drag visits its stops one by one.
    idleUntil([&] { return frame->mouseState().where == CPoint(x, y); });
  }
  // For checks where there is no condition to wait for: five rounds let a surplus report come in
  // before the reports are compared.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      host->sync();
      editor->idle();
    }
  }

  // A fixed pad, so that the host's index for an edit can be foretold.
  struct Pad : CurrentPadSource {
    int currentPad() const override { return 30; }
  } pad;
  static inline X11TestHost* host = nullptr;
  std::unique_ptr<test::TestEffect> effect;
  test::TestEditor* editor = nullptr;
  CFrame* frame = nullptr;
  CBitmap* back = nullptr;
  FaderControl* fader = nullptr;
  std::unique_ptr<KeyboardLayout> layout;
  RecordingListener listener;
  RecordingDrops drops;
};

TEST_F(X11Controls, ARealDragMovesTheFaderAndAnnouncesItsParameter) {
  // Starts away from 0.5, so the jump to the pressed point shows.
  fader->setValue(0.1f);
  moveTo(187, 127);
  host->press(1);
  ASSERT_TRUE(idleUntil([&] { return fader->isPressed(); })) << "the press never arrived";
  EXPECT_NEAR(fader->getValue(), 0.5f, 1e-4);
  // Stops at 125, 119, 113 and 107. The 20 pixels up from the press at 127 add 0.25, which is
  // 0.0125 a pixel.
  for (int y = 125; y >= 107; y -= 6) moveTo(187, y);
  ASSERT_TRUE(idleUntil([&] { return std::abs(fader->getValue() - 0.75f) < 1e-4; }))
      << "the drag did not follow the pointer: " << fader->getValue();
  // The window keeps drawing during the drag: the pressed handle shows.
  std::uintptr_t child = host->firstChild(host->window());
  int top = 82 + fader->handleTopFor(0.75f);
  CBitmap handle(141);
  EXPECT_TRUE(idleUntil([&] {
    // Column 187 lies 12 pixels into the fader. Row 5 of the drawn handle is compared with row 15
    // of its bitmap, colour alone, without the top byte.
    return host->pixel(child, 187, top + 5) == (handle.pixels().pixel(12, 15) & 0xFFFFFFu);
  }));
  host->release(1);
  ASSERT_TRUE(idleUntil([&] { return !fader->isPressed(); }));
  EXPECT_FALSE(listener.reports.empty());
  EXPECT_EQ(listener.reports.back().tag, 10);
  // The whole drag is one edit to the host, however many values it passes.
  EXPECT_EQ(test::RecordingHost::count(test::kBeginEdit), 1);
  EXPECT_EQ(test::RecordingHost::count(test::kEndEdit), 1);
  for (const auto& call : test::RecordingHost::calls) {
    if (call.opcode == test::kBeginEdit) {
      // Pad 30 times 15 parameters a pad, plus tag 10, makes 460; the listener gets the bare tag.
      EXPECT_EQ(call.index, 30 * 15 + 10);
    }
  }
}

TEST_F(X11Controls, TheRightButtonDragsTenTimesFinerAndCtrlSetsTheDefault) {
  fader->setValue(0.5f);
  moveTo(187, 127);
  host->press(3);
  ASSERT_TRUE(idleUntil([&] { return fader->isPressed(); }));
  moveTo(187, 117);
  moveTo(187, 107);
  // The same 20 pixels as in the left-button drag add a tenth as much: 0.025.
  ASSERT_TRUE(idleUntil([&] { return std::abs(fader->getValue() - 0.525f) < 1e-4; }))
      << fader->getValue();
  host->release(3);
  ASSERT_TRUE(idleUntil([&] { return !fader->isPressed(); }));
  // Ctrl held on the keyboard, read from the X event's state.
  int control = host->keycodeOf(0xffe3);  // Control_L
  ASSERT_GT(control, 0);
  // Key down, click and key up are all sent before the editor idles, so the click itself has to
  // carry Ctrl.
  host->key(control, true);
  host->click(187, 150);
  host->key(control, false);
  EXPECT_TRUE(idleUntil([&] { return fader->getValue() == 0.5f && !listener.reports.empty(); }));
  // A plain press at 150 would land at 0.5 - 23 * 0.0125 = 0.2125, so 0.5 can't come from the
  // position.
  fader->setValue(0.2f);
  host->key(control, true);
  host->click(187, 150);
  host->key(control, false);
  EXPECT_TRUE(idleUntil([&] { return fader->getValue() == 0.5f; })) << "Ctrl-click: 0.5";
}

TEST_F(X11Controls, ARealClickAndDragOnTheKeysSoundsEachKeyInTurn) {
  host->click(300, 400);  // key 9, low on the key
  ASSERT_TRUE(idleUntil([&] { return listener.reports.size() >= 2; })) << "the click never arrived";
  EXPECT_EQ(listener.reports[0].tag, kFirstKeyTag + 9);
  EXPECT_NEAR(listener.reports[0].value, 28.0f / 36.0f, 1e-5);
  EXPECT_EQ(listener.reports[1].value, 0.0f);
  listener.reports.clear();
  moveTo(204, 400);
  host->press(1);
  moveTo(224, 400);
  moveTo(244, 400);
  host->release(1);
  ASSERT_TRUE(idleUntil([&] { return listener.reports.size() >= 6; }));
  settle();
  std::vector<std::pair<int, bool>> seen;
  for (const auto& r : listener.reports) seen.push_back({r.tag - kFirstKeyTag, r.value > 0});
  // The stops are 20 pixels apart and hit keys 0, 2 and 4. A key is let go before the next one
  // sounds.
  const std::vector<std::pair<int, bool>> expected = {{0, true},  {0, false}, {2, true},
                                                      {2, false}, {4, true},  {4, false}};
  EXPECT_EQ(seen, expected);
}

TEST_F(X11Controls, TheWheelButtonsScrollAListAndAMenuOpensAndChooses) {
  constexpr CColor grey{87, 87, 89, 0};
  auto* list = new BrowserList(CRect(53, 431, 157, 541), &listener, 375, 6, 1, back, grey, grey);
  for (int i = 0; i < 20; ++i) list->addRow(("category " + std::to_string(i)).c_str(), i, 0);
  frame->addView(list);
  auto* menu = new ChoiceMenu(CRect(127, 85, 161, 102), &listener, 8, back);
  menu->setBackOffset(CPoint(127, 85));
  for (const char* e : {"low", "high", "band", "notch"}) menu->addEntry(e);
  frame->addView(menu);
  settle();
  // Button 5 is a notch towards the user: one row down each.
  for (int i = 0; i < 3; ++i) host->click(100, 480, 5);
  ASSERT_TRUE(idleUntil([&] { return list->getScroll() == 3; })) << list->getScroll();
  host->click(100, 480, 4);
  ASSERT_TRUE(idleUntil([&] { return list->getScroll() == 2; }));
  // A click opens the pop-up below the menu, a second click chooses.
  host->click(140, 93);
  ASSERT_TRUE(idleUntil([&] { return menu->isPopupOpen(); }));
  CRect band = menu->getPopupEntryRect(0, 2);
  // Drops whatever opening the menu reported, so the one report counted below is the choice.
  listener.reports.clear();
  host->click((band.left + band.right) / 2, (band.top + band.bottom) / 2);
  ASSERT_TRUE(idleUntil([&] { return !menu->isPopupOpen(); }));
  settle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 8);
  EXPECT_EQ(listener.reports[0].value, 2.0f) << "\"band\" is entry 2";
}

}  // namespace
}  // namespace korval
