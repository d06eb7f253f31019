// The two-state buttons, the menus, the about picture and the faders in a
// headless window of the editor's size.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/controls_test_support.h"

namespace korval {
namespace {

using test::EditorWindow;
using test::pixelsDifferentFrom;

// Drives two-state buttons, a drop-down menu, the about picture and a fader with simulated mouse
// input, then checks the control's value, what the listener recorded and the pixels on screen. The
// fixtures all build on EditorWindow, which supplies the window, its frame, the background picture
// and the listener. After input, `idle()` brings the drawing up to date, so it has to run before
// pixels are compared with a source picture or with a second drawing of what is expected. Tests
// that close the editor midway reopen it and take its new frame pointer.
class Controls : public EditorWindow {};

TEST_F(Controls, ToggleButtonsToggleWithEitherButtonAndShowTheirFrame) {
  CBitmap* small = new CBitmap(133);  // 28 x 32: off, on
  auto* button = new ToggleButton(CRect(128, 154, 156, 170), &listener, 7, small);
  frame->addView(button);
  idle();
  // This point is 14 across and 8 down inside the button, so it must match pixel (14, 8) of the
  // picture, in the off frame.
  EXPECT_EQ(at(142, 162), pictureAt(small, 14, 8));
  struct Step {
    int buttons;
    float value;
  };
  // The steps end on 1, so a click that got through to the disabled button further down would show
  // as a change to 0.
  for (Step s : {Step{kLButton, 1.0f}, Step{kRButton, 0.0f}, Step{kLButton, 1.0f}}) {
    window->click(CPoint(140, 160), s.buttons);
    idle();
    EXPECT_EQ(button->getValue(), s.value);
    // The frames are stacked 16 rows apart: frame 1 is compared at row 8 + 16 = 24.
    EXPECT_EQ(at(142, 162), pictureAt(small, 14, 8 + 16 * button->frameIndex()));
  }
  EXPECT_EQ(listener.reports.size(), 3u);
  // Switched off for the mouse (the chosen member of a radio group).
  button->setMouseEnabled(false);
  // A disabled button must neither change its value nor report, so the count stays at the three
  // clicks made above.
  window->click(CPoint(140, 160), kLButton);
  idle();
  EXPECT_EQ(button->getValue(), 1.0f);
  EXPECT_EQ(listener.reports.size(), 3u);
  small->forget();
}

class Menus : public EditorWindow {
 protected:
  void SetUp() override {
    EditorWindow::SetUp();
    snap = new ChoiceMenu(CRect(196, 274, 229, 291), &listener, 13, back);
    // The offset equals the menu's own top left corner, so the menu paints the piece of background
    // that lies beneath it. `differsFromText` draws `back` with the same offset.
    snap->setBackOffset(CPoint(196, 274));
    snap->setFont(kNormalFontVerySmall);
    // The "-" takes up an entry index but is not a real choice: "1/4" is entry 4 and yet real
    // choice 3.
    for (const char* e : {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"})
      snap->addEntry(e);
    frame->addView(snap);
    idle();
  }
  // The menu's rectangle shows `text` in its font over the background.
  int differsFromText(const char* text) {
    const CRect r = snap->getViewSize();
    // Counts the pixels that differ from a copy drawn by hand. Null text leaves the bare
    // background, which stands for a menu showing nothing.
    return pixelsDifferentFrom(frame, r, [&](CDrawContext& c) {
      back->draw(&c, r, CPoint(r.left, r.top));
      if (!text) return;
      c.setFont(kNormalFontVerySmall);
      c.setFontColor(kBlackCColor);
      c.drawString(text, r, false, kCenterText);
    });
  }
  ChoiceMenu* snap = nullptr;
};

TEST_F(Menus, CountRealEntriesAndReadAndSetTheirChoiceAsAFraction) {
  EXPECT_EQ(snap->realEntryCount(), 7);
  struct Case {
    float set;
    const char* shown;
    float normalised;
  };
  // Seven real entries span six steps, so choice n reads back as n / 6. The last case must round:
  // 0.999 x 6 = 5.994 has to become 6, "1/32", where cutting it to 5 would show "1/16".
  const Case cases[] = {
      {0.0f, "off", 0.0f},         {1.0f / 6, "1 bar", 1.0f / 6}, {0.5f, "1/4", 0.5f},
      {4.0f / 6, "1/8", 4.0f / 6}, {1.0f, "1/32", 1.0f},          {0.999f, "1/32", 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    snap->setNormalizedValue(c.set);
    EXPECT_STREQ(snap->getEntryText(snap->getCurrent()), c.shown);
    EXPECT_FLOAT_EQ(snap->getNormalizedValue(), c.normalised);
    idle();
    EXPECT_EQ(differsFromText(c.shown), 0) << "the menu shows its entry";
  }
  // The check can fail: the wrong text, or none, is not what is shown.
  EXPECT_GT(differsFromText("1/16"), 0);
  EXPECT_GT(differsFromText(nullptr), 0);
  // A single entry leaves zero steps to divide by, so the fraction is fixed at 0.
  ChoiceMenu one(CRect(0, 0, 10, 10), nullptr, 0);
  one.addEntry("only");
  EXPECT_EQ(one.getNormalizedValue(), 0.0f) << "fewer than two real entries";
}

TEST_F(Menus, ChoosingAQuarterInThePopupGivesThreeSixths) {
  window->click(CPoint(210, 282), kLButton);
  idle();
  ASSERT_TRUE(snap->isPopupOpen());
  // Level 0 is the main pop-up. Entry 4 counts the separator, which is why the result is three
  // sixths and not four.
  CRect quarter = snap->getPopupEntryRect(0, 4);
  CPoint p((quarter.left + quarter.right) / 2, (quarter.top + quarter.bottom) / 2);
  window->move(p, 0);
  window->click(p, kLButton);
  idle();
  // Opening the pop-up reports nothing; the one report comes from the choice.
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 13);
  EXPECT_FLOAT_EQ(snap->getNormalizedValue(), 3.0f / 6.0f);
  EXPECT_EQ(differsFromText("1/4"), 0);
}

TEST_F(Menus, WithoutShowTextAMenuDrawsNothingButStillPopsUp) {
  snap->setCurrent(4);
  snap->showText(false);
  idle();
  // Repaints the whole frame, so the comparison does not depend on `showText` having marked the
  // menu for redrawing.
  frame->redraw();
  EXPECT_EQ(differsFromText(nullptr), 0);
  window->click(CPoint(210, 282), kRButton);
  idle();
  EXPECT_TRUE(snap->isPopupOpen());
  snap->cancelPopup();
}

// Under AddressSanitizer: a menu destroyed, or a window closed, while its
// pop-up and a submenu are open leaves nothing that is used afterwards.
TEST_F(Menus, LifetimeOfAnOpenPopup) {
  auto* sub = new COptionMenu(CRect(), nullptr, 431, nullptr, nullptr, kCheckStyle);
  for (const char* e : {"kick", "snare"}) sub->addEntry(e);
  snap->addEntry(sub, "drums");
  // Gives up the reference that came with `new`; from here the entry in `snap` keeps the submenu
  // alive.
  sub->forget();
  for (int round = 0; round < 2; ++round) {
    window->click(CPoint(210, 282), kLButton);
    idle();
    ASSERT_TRUE(snap->isPopupOpen());
    // The eight entries added in SetUp, separator included, take indices 0 to 7, so the submenu's
    // entry is 8.
    CRect drums = snap->getPopupEntryRect(0, 8);
    window->move(CPoint(drums.left + 5, drums.top + 5), 0);
    // Hovering is enough to open the submenu as level 1. Both levels must be open before the menu
    // is destroyed.
    idle();
    ASSERT_NE(snap->getPopupMenu(1), nullptr);
    if (round == 0) {
      // Destroys the menu under its open pop-up. The frame has to drop its modal view as well, or
      // the next click would go to a deleted object.
      frame->removeView(snap, true);
      EXPECT_EQ(frame->getModalView(), nullptr);
      window->click(CPoint(300, 300), kLButton);
      idle();
      snap = new ChoiceMenu(CRect(196, 274, 229, 291), &listener, 13, back);
      for (const char* e : {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"})
        snap->addEntry(e);
      sub = new COptionMenu(CRect(), nullptr, 431, nullptr, nullptr, kCheckStyle);
      sub->addEntry("kick");
      snap->addEntry(sub, "drums");
      sub->forget();
      frame->addView(snap);
      idle();
    } else {
      // The second way to cut the pop-up short takes the whole window. `snap` is not used after
      // this.
      editor->close();
      ASSERT_TRUE(editor->open(nullptr));
      frame = editor->getFrame();
    }
  }
  // Covers both rounds: a pop-up that is cut short must not report a choice.
  EXPECT_TRUE(listener.reports.empty());
}

TEST_F(Controls, AboutPictureShowsItsVersionLineOverThePicture) {
  CBitmap* about = new CBitmap(148);
  const CRect display(69, 26, 69 + 397, 26 + 322);
  auto* splash = new AboutSplash(CRect(18, 15, 175, 59), &listener, 362, about, display);
  ASSERT_TRUE(splash->setTextLine(1, "Version 1.0", 330, 300, 10, kWhiteCColor, true));
  frame->addView(splash);
  idle();
  window->click(CPoint(30, 30), kLButton);
  idle();
  ASSERT_TRUE(splash->isShown());
  // Limits the comparison to the corner with the text. The line starts at 330, 300 within the
  // picture, about (399, 326) in the window, and this area begins at (369, 316).
  const CRect textArea(display.left + 300, display.top + 290, display.right, display.bottom);
  auto expected = [&](const char* text) {
    return [&, text](CDrawContext& c) {
      about->draw(&c, display);
      if (!text) return;
      // The text is drawn twice, black first and then white one pixel up and left, which leaves a
      // black shadow. In the other order the shadow would cover the text.
      c.setFont(kNormalFont, 10, kBoldFace);
      int w = c.getStringWidth(text);
      int x = display.left + 330, y = display.top + 300;
      c.setFontColor(kBlackCColor);
      c.drawString(text, CRect(x + 2, y + 2, x + w + 4, y + 14), false, kLeftText);
      c.setFontColor(kWhiteCColor);
      c.drawString(text, CRect(x + 1, y + 1, x + w + 3, y + 13), false, kLeftText);
    };
  };
  EXPECT_EQ(pixelsDifferentFrom(frame, textArea, expected("Version 1.0")), 0);
  EXPECT_GT(pixelsDifferentFrom(frame, textArea, expected("Version 1.1")), 0);
  EXPECT_GT(pixelsDifferentFrom(frame, textArea, expected(nullptr)), 0) << "some text is drawn";
  // Line 0 is empty: nothing but the picture elsewhere.
  EXPECT_EQ(
      pixelsDifferentFrom(frame, CRect(display.left, display.top, display.right, display.top + 280),
                          expected(nullptr)),
      0);
  // This point lies outside both the button and the picture, so the shown picture has to react to
  // clicks elsewhere in the window.
  window->click(CPoint(500, 500), kLButton);
  idle();
  EXPECT_FALSE(splash->isShown());
  about->forget();
}

// Stands in for the editor's choice of pad. The fader holds its address, so a test changes the
// current pad by writing `pad`.
struct Pad : CurrentPadSource {
  int pad = 30;
  int currentPad() const override { return pad; }
};

class Faders : public EditorWindow {
 protected:
  void SetUp() override {
    EditorWindow::SetUp();
    handle = new CBitmap(141);
    fader = new FaderControl(CRect(175, 82, 199, 167), &listener, 10, handle, back, CPoint(175, 82),
                             &pad);
    // The tests still read `handle` after this, relying on the reference the fader holds.
    handle->forget();
    frame->addView(fader);
    idle();
  }
  CBitmap* handle = nullptr;
  FaderControl* fader = nullptr;
  Pad pad;
};

// One pointer step of a drag. Only y varies, as x stays at 187; `buttons` also carries the
// modifier keys.
struct Move {
  int y;
  int buttons;
};

struct FaderCase {
  const char* name;
  float before;
  int pressY;
  int pressButtons;
  std::vector<Move> moves;
  float after;
};

// A left press or drag sets (167 - y) / 80, so y 107 gives 0.75. A right drag adds a tenth of the
// distance: 20 / 80 / 10 = 0.025. In the Shift case the first shifted move only sets a new
// reference at 0.5, and the next 20 pixels add 0.025.
TEST_F(Faders, DragsClicksAndModifiers) {
  // The travel is 80 pixels: from y 87 (value 1) to 167 (value 0) for the
  // handle's middle.
  const FaderCase cases[] = {
      {"a left press puts the handle's middle under the pointer", 0.1f, 127, kLButton, {}, 0.5f},
      {"a left drag", 0.1f, 127, kLButton, {{107, kLButton}}, 0.75f},
      {"a right drag, ten times slower", 0.5f, 127, kRButton, {{107, kRButton}}, 0.525f},
      {"Shift restarts the reference",
       0.1f,
       127,
       kLButton,
       {{107, kLButton | kShift}, {87, kLButton | kShift}},
       0.525f},
      {"Ctrl-click: the kit's default", 0.1f, 100, kLButton | kControl, {}, 0.5f},
      {"Ctrl during a drag: the fader's own default",
       0.9f,
       127,
       kLButton,
       {{100, kLButton | kControl}},
       0.0001f},
      {"past the top", 0.5f, 127, kLButton, {{10, kLButton}}, 1.0f},
      {"past the bottom", 0.5f, 127, kLButton, {{400, kLButton}}, 0.0f},
  };
  for (const FaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    fader->setValue(c.before);
    window->press(CPoint(187, c.pressY), c.pressButtons);
    for (const Move& m : c.moves) window->move(CPoint(187, m.y), m.buttons);
    idle();
    EXPECT_NEAR(fader->getValue(), c.after, 1e-5);
    // The release comes at y 0, far above the travel. If it still moved the handle the value would
    // become 1, so the value is checked again afterwards.
    window->release(CPoint(187, 0), 0);
    idle();
    EXPECT_FALSE(fader->isPressed());
    EXPECT_NEAR(fader->getValue(), c.after, 1e-5);
  }
}

TEST_F(Faders, TheHandleIsDrawnAtItsValueAndPressedWhileDragged) {
  auto handleRow = [&](bool pressed) {
    int top = fader->getViewSize().top + fader->handleTopFor(fader->getValue());
    return at(187, top + 5) == pictureAt(handle, 12, 5 + (pressed ? 10 : 0));
  };
  fader->setValue(0.25f);
  idle();
  EXPECT_EQ(fader->handleTop(), 82 + 59) << "trunc(80 x 7499 / 9999)";
  EXPECT_TRUE(handleRow(false));
  // Sets 0.75, and 80 x 2499 / 9999 = 19.99 is cut to 19. The handle leaves rows 141 to 150 for
  // 101 to 110, which uncovers row 147 for the background check.
  window->press(CPoint(187, 107), kLButton);
  idle();
  EXPECT_EQ(fader->handleTop(), 82 + 19);
  EXPECT_TRUE(handleRow(true));
  // Where the handle was, the window's background shows again.
  EXPECT_EQ(at(187, 82 + 65), pictureAt(back, 187, 82 + 65));
  window->release(CPoint(187, 107), 0);
  idle();
  EXPECT_TRUE(handleRow(false));
}

TEST_F(Faders, ADragIsAnnouncedAsTheParameterItWritesForTheCurrentPad) {
  struct Case {
    int pad;
    int announced;  // -1: nothing
  };
  // The index is pad x 15 plus the fader's tag 10, so pad 30 gives 460. Pad 0 is a real pad and
  // gives 10; it must not be mistaken for no pad.
  for (Case c : {Case{30, 30 * 15 + 10}, Case{0, 10}, Case{-1, -1}}) {
    pad.pad = c.pad;
    // The record is static and outlives a single drag, so it is emptied first.
    test::RecordingHost::calls.clear();
    window->drag(CPoint(187, 120), {CPoint(187, 110)}, kLButton);
    idle();
    std::vector<std::pair<int, int>> gestures;
    for (const auto& call : test::RecordingHost::calls)
      if (call.opcode == test::kBeginEdit || call.opcode == test::kEndEdit)
        gestures.push_back({call.opcode, call.index});
    if (c.announced < 0) {
      EXPECT_TRUE(gestures.empty()) << "no current pad: no announcement";
    } else {
      EXPECT_EQ(gestures, (std::vector<std::pair<int, int>>{{test::kBeginEdit, c.announced},
                                                            {test::kEndEdit, c.announced}}))
          << "pad " << c.pad;
    }
  }
  // A drag cut short by the window closing still ends its gesture.
  pad.pad = 2;
  test::RecordingHost::calls.clear();
  // There is no release, so the end of the gesture can only come from closing the editor.
  window->press(CPoint(187, 120), kLButton);
  idle();
  editor->close();
  EXPECT_EQ(test::RecordingHost::count(test::kEndEdit), 1);
  ASSERT_TRUE(editor->open(nullptr));
  frame = editor->getFrame();
}

}  // namespace
}  // namespace korval
