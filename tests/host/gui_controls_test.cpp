// The kit's controls in a headless frame: clicks, keys and scripted mouse
// tracks go in as a user would make them, and the frame's picture shows
// what each control drew.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/gui/headless_window.h"
#include "host/gui/png_image.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/scratch_folder.h"

namespace korval {
namespace {

using test::CountingListener;
using test::rgbOf;

// Opens a 240 by 200 editor with no parent window. Tests send input through `window`, call
// `idle()` to let the frame catch up, and then read pixels through `at()` or reports through
// `listener`.
class HeadlessKit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorded calls and the sizing flag are static and outlive a test, so both are reset
    // here. Otherwise a count of host calls would include those of an earlier test.
    test::RecordingHost::calls.clear();
    test::RecordingHost::canSizeWindow = false;
    editor = new test::TestEditor(&effect, 240, 200);
    ASSERT_TRUE(editor->open(nullptr));
    frame = editor->getFrame();
    window = frame->headless();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    editor->close();
    // The tick source is static as well. Without this reset, a fake clock set by one test would
    // stay in force for the tests after it.
    AEffGUIEditor::setTickSource(nullptr);
  }
  void idle() { editor->idle(); }
  // Reads one pixel as 0xRRGGBB, so red 10, green 200, blue 30 compares equal to 0x0AC81E.
  std::uint32_t at(int x, int y) const { return rgbOf(frame->pixel(x, y)); }
  // Pixels of `rect` in the frame that differ from `ground`.
  int inkIn(const CRect& rect, std::uint32_t ground) const {
    int n = 0;
    // Right and bottom are exclusive, so a 10 by 10 rectangle looks at 100 pixels.
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) n += at(x, y) != ground;
    return n;
  }

  test::TestEffect effect;
  test::TestEditor* editor = nullptr;
  CFrame* frame = nullptr;
  HeadlessWindow* window = nullptr;
  CountingListener listener;
};

// Goes through `rgbOf` as `at()` does, so a pixel of a source picture and one of the frame can be
// compared directly.
std::uint32_t bitmapPixel(CBitmap* b, int x, int y) { return rgbOf(b->pixels().pixel(x, y)); }

TEST_F(HeadlessKit, FrameDrawsItsBackgroundAndTheEditorMarksTheEffect) {
  EXPECT_EQ(effect.editor, editor);
  CBitmap* back = new CBitmap(132);
  frame->setBackground(back);
  // Gives up the creator's reference. `back` stays usable in the checks below only because the
  // frame holds its own, so this has to come after `setBackground`.
  back->forget();
  idle();
  // The last of the three points is the bottom right pixel of the 240 by 200 frame.
  for (CPoint p : {CPoint(0, 0), CPoint(100, 50), CPoint(239, 199)})
    EXPECT_EQ(at(p.x, p.y), bitmapPixel(back, p.x, p.y)) << p.x << "," << p.y;
  EditorRect* r = nullptr;
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->right, 240);
  EXPECT_EQ(r->bottom, 200);
}

TEST_F(HeadlessKit, OnOffButtonShowsTheFrameOfItsValueAndToggles) {
  CBitmap* lamp = new CBitmap(147);  // 24 x 48: off on top, lit below
  auto* button = new COnOffButton(CRect(10, 10, 34, 34), &listener, 379, lamp);
  lamp->forget();
  frame->addView(button);
  idle();
  // The button starts at 10,10, so frame pixel 22,22 is picture pixel 12,12. In the lit state the
  // same spot is read one state height lower, at row 12 + 24 = 36.
  EXPECT_EQ(at(22, 22), bitmapPixel(lamp, 12, 12));
  window->click(CPoint(20, 20), kLButton);
  idle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.values[0], 1.0f);
  EXPECT_EQ(at(22, 22), bitmapPixel(lamp, 12, 36));
  // If the two states had the same colour at this spot, the pixel checks could not tell them
  // apart.
  EXPECT_NE(bitmapPixel(lamp, 12, 12), bitmapPixel(lamp, 12, 36));

  // With the mouse switched off the frame does not hand it the click.
  button->setMouseEnabled(false);
  // The count below must stay at the one report left by the first click.
  window->click(CPoint(20, 20), kLButton);
  idle();
  EXPECT_EQ(listener.reports.size(), 1u);
  // A value set from outside shows at the next idle.
  button->setValue(0.0f);
  idle();
  EXPECT_EQ(at(22, 22), bitmapPixel(lamp, 12, 12));
}

TEST_F(HeadlessKit, TransparentDrawingLeavesMagentaOut) {
  CBitmap* button = new CBitmap(133);  // beige button, magenta round its corners
  // The checks below rest on this corner having the key colour, so that is established before any
  // drawing.
  ASSERT_EQ(rgbOf(button->pixels().pixel(0, 0)), 0xFF00FFu);
  auto* plain = new COnOffButton(CRect(10, 10, 38, 26), nullptr, 0, button);
  auto* clear = new COnOffButton(CRect(50, 10, 78, 26), nullptr, 0, button);
  clear->setTransparency(true);
  button->forget();
  frame->addView(plain);
  frame->addView(clear);
  idle();
  EXPECT_EQ(at(10, 10), 0xFF00FFu);
  EXPECT_EQ(at(50, 10), 0x000000u);   // the frame's black shows through
  // Both points lie 14 across and 8 down inside their button, so the two samples come from the
  // same picture pixel.
  EXPECT_EQ(at(64, 18), at(24, 18));  // the button itself is the same
}

TEST_F(HeadlessKit, ParamDisplayAlignsItsText) {
  // Draws the same text once per alignment and finds the first and last columns that carry ink.
  // The gaps between those columns and the box edges show where the text was placed.
  struct Case {
    CHoriTxtAlign align;
    const char* name;
  };
  const CRect box(20, 20, 220, 40);
  int left = 0, right = 0;
  for (Case c : {Case{kLeftText, "left"}, Case{kCenterText, "centre"}, Case{kRightText, "right"}}) {
    auto* display = new CParamDisplay(box);
    // Background and outline are both white, so whatever is not white in the box must be text.
    display->setBackColor(kWhiteCColor);
    display->setFrameColor(kWhiteCColor);
    display->setFontColor(kBlackCColor);
    display->setFont(kNormalFont);
    display->setHoriAlign(c.align);
    // The converter ignores the value and writes fixed text, so the width of the ink does not
    // depend on the value.
    display->setStringConvert([](float, char* s) { std::strcpy(s, "MMMM"); });
    frame->addView(display);
    idle();
    // The search starts with the bounds crossed, first at 220 and last at 19. If nothing is drawn
    // they stay that way and the assertion after the loops fails.
    int first = box.right, last = box.left - 1;
    for (int x = box.left; x < box.right; ++x)
      for (int y = box.top; y < box.bottom; ++y)
        if (at(x, y) != 0xFFFFFFu) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_LT(first, last) << c.name << ": no text drawn";
    if (c.align == kLeftText) {
      EXPECT_LE(first - box.left, 3) << c.name;
    } else if (c.align == kRightText) {
      EXPECT_LE(box.right - 1 - last, 3) << c.name;
    } else {
      // `last` is the column of an inked pixel while `box.right` is one past the box, hence the
      // extra 1. The two gaps may differ by 2 pixels to allow for rounding and the shape of the
      // letters.
      EXPECT_NEAR(first - box.left, box.right - 1 - last, 2) << c.name;
    }
    if (c.align == kLeftText) left = first;
    if (c.align == kRightText) right = last;
    // The display is taken out before the next pass, so that two displays never share the box.
    frame->removeView(display, true);
  }
  // With 3 pixels allowed at either side, left is at most 23 and right at least 216, which puts
  // them 193 or more apart. Text that ignored its alignment would stay far below that.
  EXPECT_GT(right - left, 150);
}

TEST_F(HeadlessKit, ParamDisplayDrawsTheBackgroundPartAtItsOffset) {
  CBitmap* back = new CBitmap(132);
  frame->setBackground(back);
  auto* display = new CParamDisplay(CRect(23, 30, 120, 46), back);
  // The offset equals the display's own top left corner, so the display shows the part of the
  // picture that belongs at that place. Frame and picture can then be compared at equal
  // coordinates.
  display->setBackOffset(CPoint(23, 30));
  display->setStyle(kNoTextStyle);
  back->forget();
  frame->addView(display);
  idle();
  for (CPoint p : {CPoint(23, 30), CPoint(60, 38), CPoint(119, 45)})
    EXPECT_EQ(at(p.x, p.y), bitmapPixel(back, p.x, p.y));
}

struct EditRules {
  // Turns typed text into a tempo between 60 and 240 with two decimals: "300" becomes "240.00" and
  // "90" becomes "90.00". Text that does not start with a number is read as 0 by `atof` and so
  // becomes "60.00". The output buffer must hold 256 characters.
  static void clampTempo(char* input, char* output, void*) {
    double v = std::atof(input);
    v = v < 60 ? 60 : (v > 240 ? 240 : v);
    std::snprintf(output, 256, "%.2f", v);
  }
};

TEST_F(HeadlessKit, TextEditTypesAndConvertsAtTheEnd) {
  auto* edit = new CTextEdit(CRect(20, 20, 120, 36), &listener, 374, "120.00");
  edit->setBackColor(kWhiteCColor);
  edit->setFontColor(kBlackCColor);
  edit->setTextEditConvert(&EditRules::clampTempo);
  edit->setTextTransparency(true);
  frame->addView(edit);
  idle();
  // Not editing: the frame's black under transparent text.
  EXPECT_EQ(at(118, 22), 0x000000u);

  window->click(CPoint(30, 28), kLButton);
  idle();
  ASSERT_TRUE(edit->isEditing());
  EXPECT_EQ(frame->getFocusView(), edit);
  EXPECT_EQ(at(118, 22), 0xFFFFFFu) << "an edit in progress shows its back colour";

  // Six backspaces remove the six characters of "120.00" before the new number goes in. 300 is
  // above the limit, so the text after Return shows whether the conversion ran.
  window->type("\b\b\b\b\b\b300");
  idle();
  EXPECT_TRUE(listener.reports.empty()) << "nothing is reported while typing";
  window->type("\n");
  idle();
  EXPECT_FALSE(edit->isEditing());
  EXPECT_STREQ(edit->getText(), "240.00");
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.values[0], 240.0f) << "the value is the text's integer part";

  // Escape throws the edit away.
  window->click(CPoint(30, 28), kLButton);
  window->type("\b\b\b1");
  // Builds a string of one character with code 27, which is Escape. The count comes first in this
  // constructor.
  window->type(std::string(1, 27));
  idle();
  EXPECT_STREQ(edit->getText(), "240.00");
  EXPECT_EQ(listener.reports.size(), 1u);

  // A click elsewhere ends the edit like Return.
  window->click(CPoint(30, 28), kLButton);
  window->type("\b\b\b\b\b\b90");
  // This point is outside the edit's box of 20,20 to 120,36. 90 is within the limits, so the
  // conversion changes only its format.
  window->click(CPoint(200, 150), kLButton);
  idle();
  EXPECT_STREQ(edit->getText(), "90.00");
  EXPECT_EQ(listener.reports.size(), 2u);
}

TEST_F(HeadlessKit, TextEditWithAStringToValueConversion) {
  // The edit is handed the address of this value and lives in the frame until TearDown closes the
  // editor, after the test's locals are gone. Being static keeps the address valid until then.
  static float half = 0.5f;
  auto* edit = new CTextEdit(CRect(20, 20, 120, 36), &listener, 372, "0");
  edit->setTextEditConvert([](char* in, char* out, void*) {
    long v = std::strtol(in, nullptr, 10);
    std::snprintf(out, 256, "%ld", v < -12 ? -12 : (v > 12 ? 12 : v));
  });
  edit->setStringToValue(
      [](const char* text, float& v, void* scale) {
        v = static_cast<float>(std::atof(text)) * *static_cast<float*>(scale);
        return true;
      },
      &half);
  frame->addView(edit);
  window->click(CPoint(30, 28), kLButton);
  // The backspace removes the initial "0". -20 is then limited to "-12", and the value is made
  // from that limited text: -12 * 0.5 = -6. Made from the raw text it would have been -10.
  window->type("\b-20\n");
  idle();
  EXPECT_STREQ(edit->getText(), "-12");
  ASSERT_EQ(listener.values.size(), 1u);
  EXPECT_EQ(listener.values[0], -6.0f);
}

// Puts up a menu with five entries: 0 "low", 1 a separator, 2 "high" (the current one), 3 "band"
// and 4 a submenu. In the pop-up calls, level 0 is the main menu and level 1 the submenu.
class OptionMenuTest : public HeadlessKit {
 protected:
  void SetUp() override {
    HeadlessKit::SetUp();
    menu = new COptionMenu(CRect(20, 20, 80, 36), &listener, 8, nullptr, nullptr, kCheckStyle);
    menu->setFont(kNormalFontVerySmall);
    for (const char* e : {"low", "-", "high", "band"}) menu->addEntry(e);
    // The submenu gets no listener of its own. Its choices still reach the test's listener, which
    // is attached only to the main menu.
    sub = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 431, nullptr, nullptr, kCheckStyle);
    for (const char* e : {"kick", "snare", "hat"}) sub->addEntry(e);
    menu->addEntry(sub, "drums");
    // The main menu now holds the submenu. The `sub` pointer stays good for as long as that entry
    // does.
    sub->forget();
    menu->setCurrent(2);
    frame->addView(menu);
    idle();
  }
  static CPoint middle(const CRect& r) {
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Dark pixels in the check-mark column of a pop-up row.
  int checkInk(const CRect& row) const {
    int n = 0;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = row.left; x < row.left + 14; ++x) n += at(x, y) == 0x000000u;
    return n;
  }
  COptionMenu* menu = nullptr;
  COptionMenu* sub = nullptr;
};

TEST_F(OptionMenuTest, PopsUpBelowWithACheckOnTheCurrentEntryAndChooses) {
  // A click on the menu opens it; the host's window goes on drawing (the
  // idle returns) while it is open.
  window->click(CPoint(30, 28), kLButton);
  idle();
  ASSERT_TRUE(menu->isPopupOpen());
  EXPECT_EQ(frame->getModalView() != nullptr, true);
  CRect popup = menu->getPopupRect(0);
  EXPECT_EQ(popup.top, 36) << "the pop-up opens below the control";
  EXPECT_EQ(popup.left, 20);
  EXPECT_GT(checkInk(menu->getPopupEntryRect(0, 2)), 6) << "check mark on the current entry";
  EXPECT_EQ(checkInk(menu->getPopupEntryRect(0, 0)), 0);
  EXPECT_EQ(checkInk(menu->getPopupEntryRect(0, 3)), 0);
  CPoint band = middle(menu->getPopupEntryRect(0, 3));
  window->move(band, 0);
  idle();
  CRect lit = menu->getPopupEntryRect(0, 3);
  // The sample is taken near the row's upper right corner, away from the entry's text, so it reads
  // the highlight itself: 0x3060A8 is 48, 96, 168.
  EXPECT_EQ(at(lit.right - 3, lit.top + 1), 0x3060A8u) << "the entry under the pointer is lit";
  EXPECT_TRUE(listener.reports.empty());
  window->click(band, kLButton);
  idle();
  EXPECT_FALSE(menu->isPopupOpen());
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0], menu);
  EXPECT_EQ(listener.values[0], 3.0f) << "value after a choice is the entry index";
  EXPECT_EQ(menu->getCurrent(), 3);
  // Closed again: the frame's black is back below the control.
  EXPECT_EQ(at(40, 60), 0x000000u);
}

TEST_F(OptionMenuTest, PressDragAndReleaseOverAnEntryChooses) {
  // Rows are 14 pixels high and start at about 36, so y = 36 + 42 + 7 = 85 falls in the middle of
  // row 3. The drag uses the right button, which has to open the menu just as the left one does.
  window->drag(CPoint(30, 28), {CPoint(40, 44), CPoint(40, 36 + 3 * 14 + 7)}, kRButton);
  idle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->getCurrent(), 3);
}

TEST_F(OptionMenuTest, AClickOnAMenuThatOpensOverItselfChoosesNothing) {
  // Near the window's bottom the pop-up moves up over the control.
  menu->setViewSize(CRect(20, 180, 80, 196));
  menu->setMouseableArea(menu->getViewSize());
  window->click(CPoint(30, 188), kLButton);
  idle();
  ASSERT_TRUE(menu->isPopupOpen());
  // The pop-up lies under the very point that was clicked, so the release of the opening click
  // falls on it. That release must not count as a choice.
  EXPECT_TRUE(menu->getPopupRect(0).pointInside(CPoint(30, 188)));
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(menu->getCurrent(), 2);
  menu->cancelPopup();
}

TEST_F(OptionMenuTest, SeparatorsCannotBeChosenAndAClickOutsideCloses) {
  window->click(CPoint(30, 28), kLButton);
  idle();
  window->click(middle(menu->getPopupEntryRect(0, 1)), kLButton);
  idle();
  EXPECT_TRUE(menu->isPopupOpen()) << "a separator keeps the pop-up open";
  // Counts the presses that reach it, to show whether the press that closes the pop-up is passed
  // on to the view beneath.
  struct Clicked : CControl {
    int presses = 0;
    using CControl::CControl;
    CMouseEventResult onMouseDown(CPoint&, int) override {
      ++presses;
      return kMouseEventHandled;
    }
  };
  auto* under = new Clicked(CRect(150, 150, 240, 200));
  frame->addView(under);
  // The point is inside `under` and outside the pop-up, so this press could go either way.
  window->click(CPoint(200, 180), kLButton);
  idle();
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(under->presses, 0) << "the closing press reaches nothing else";
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(menu->getCurrent(), 2);
  // -1 is the result of a pop-up that closed without a choice.
  EXPECT_EQ(menu->getLastResult(), -1);
}

TEST_F(OptionMenuTest, SubmenuOpensBesideItsEntryAndReportsItself) {
  window->click(CPoint(30, 28), kLButton);
  // Row 4 runs from 36 + 56 = 92 to 106. Resting the pointer on it is enough to open the submenu;
  // no second click is sent.
  window->move(middle(CRect(20, 36 + 4 * 14, 80, 36 + 5 * 14)), 0);
  idle();
  CRect popup = menu->getPopupRect(1);
  ASSERT_FALSE(popup.isEmpty());
  EXPECT_GE(popup.left, menu->getPopupRect(0).right - 2) << "opens to the right";
  // The submenu starts one pixel above the row it belongs to. That pixel is the distance from a
  // pop-up's top to its first row, so the submenu's first row lines up with its parent.
  EXPECT_EQ(popup.top, menu->getPopupEntryRect(0, 4).top - 1);
  EXPECT_GT(checkInk(menu->getPopupEntryRect(1, 0)), 6) << "the submenu's current entry";
  EXPECT_EQ(checkInk(menu->getPopupEntryRect(1, 1)), 0);
  CPoint snare = middle(menu->getPopupEntryRect(1, 1));
  window->move(snare, 0);
  window->click(snare, kLButton);
  idle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0], sub) << "the submenu reports itself, with its own tag";
  EXPECT_EQ(listener.reports[0]->getTag(), 431);
  EXPECT_EQ(listener.values[0], 1.0f);
  EXPECT_EQ(menu->getCurrent(), 2) << "the main menu keeps its entry";
  // Starts at -1, which is no entry, so the check below fails if the call leaves it untouched.
  int index = -1;
  EXPECT_EQ(menu->getLastItemMenu(index), sub);
  EXPECT_EQ(index, 1);
}

TEST_F(OptionMenuTest, ClosingTheWindowCancelsAnOpenPopup) {
  window->click(CPoint(30, 28), kLButton);
  idle();
  ASSERT_TRUE(menu->isPopupOpen());
  window->lose();
  idle();
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_TRUE(listener.reports.empty());
}

// Menus as long as the editor's category menu: 25 categories of 64
// subcategories in a window 394 high. Every entry of every pop-up can be
// reached, shown inside the window, and chosen.
TEST(OptionMenuFit, EveryEntryOfALongMenuAndSubmenuIsReachable) {
  test::TestEffect effect;
  auto* editor = new test::TestEditor(&effect, 535, 394);
  ASSERT_TRUE(editor->open(nullptr));
  CFrame* frame = editor->getFrame();
  HeadlessWindow* window = frame->headless();
  CountingListener listener;
  auto* menu = new COptionMenu(CRect(23, 326, 227, 342), &listener, 430);
  menu->setFont(kNormalFontBig);
  std::vector<std::string> names;
  for (int c = 0; c < 25; ++c) {
    // Tags run from 430 up, so the tag in a report tells which category was used: category 12
    // reports 442. Category 0 shares the tag 430 with the main menu.
    auto* sub = new COptionMenu(CRect(), nullptr, 430 + c, nullptr, nullptr, kCheckStyle);
    for (int s = 0; s < 64; ++s)
      sub->addEntry(("sub " + std::to_string(c) + "." + std::to_string(s)).c_str());
    menu->addEntry(sub, ("category " + std::to_string(c)).c_str());
    sub->forget();
  }
  frame->addView(menu);
  editor->idle();
  const CRect screen(0, 0, 535, 394);
  // A rectangle lies wholly on the screen when cutting it to the screen changes nothing. Empty
  // ones are refused first, because an entry that is scrolled out of view has an empty rectangle.
  auto inside = [&](const CRect& r) { return !r.isEmpty() && r.intersect(screen) == r; };
  auto middle = [](const CRect& r) {
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  struct Case {
    int category;
    int entry;
  };
  // Takes the first, a middle and the last category, with entries at both ends and in the middle,
  // so that scrolling is needed in either direction.
  for (Case c : {Case{0, 0}, Case{0, 63}, Case{12, 31}, Case{24, 0}, Case{24, 63}}) {
    SCOPED_TRACE(::testing::Message() << "category " << c.category << " entry " << c.entry);
    window->click(CPoint(40, 334), kLButton);
    editor->idle();
    ASSERT_TRUE(menu->isPopupOpen());
    ASSERT_TRUE(inside(menu->getPopupRect(0)));
    // Scroll the category pop-up until the category shows, then hover it.
    for (int i = 0; i < 30 && menu->getPopupEntryRect(0, c.category).isEmpty(); ++i) {
      // When row 0 is visible, the wanted row can only be further down. When row 0 is hidden, the
      // list is already scrolled, and only category 0 requires going back up.
      bool down = menu->getPopupEntryRect(0, 0).isEmpty() ? c.category > 0 : true;
      window->click(middle(menu->getPopupScrollRect(0, down)), kLButton);
      editor->idle();
    }
    CRect row = menu->getPopupEntryRect(0, c.category);
    ASSERT_TRUE(inside(row));
    window->move(middle(row), 0);
    editor->idle();
    ASSERT_EQ(menu->getPopupMenu(1), menu->getSubMenu(c.category));
    ASSERT_TRUE(inside(menu->getPopupRect(1))) << "the submenu keeps to the window";
    for (int i = 0; i < 30 && menu->getPopupEntryRect(1, c.entry).isEmpty(); ++i) {
      bool down = c.entry > 0;
      CPoint arrow = middle(menu->getPopupScrollRect(1, down));
      window->move(arrow, 0);
      window->click(arrow, kLButton);
      editor->idle();
    }
    CRect entry = menu->getPopupEntryRect(1, c.entry);
    ASSERT_TRUE(inside(entry));
    window->move(middle(entry), 0);
    editor->idle();
    // The row under the pointer shows that entry's own text, lit (right of
    // the check-mark column).
    std::string name = "sub " + std::to_string(c.category) + "." + std::to_string(c.entry);
    // Paints the row as it should look in a picture of its own and returns how many pixels differ
    // from the frame, so 0 means an exact match. Colour, font and text rectangle must follow the
    // way the menu draws a lit row, or the count rises although the menu is right.
    auto rowShows = [&](const std::string& text) {
      // Made as large as the window, so one pair of coordinates serves both pictures.
      COffscreenContext want(frame, 535, 394);
      want.setFillColor(CColor{48, 96, 168, 0});
      want.fillRect(entry);
      want.setFont(kNormalFontBig);
      want.setFontColor(kWhiteCColor);
      want.drawString(text.c_str(),
                      CRect(entry.left + 16, entry.top, entry.right - 14, entry.bottom), false,
                      kLeftText);
      int differ = 0;
      for (int y = entry.top; y < entry.bottom; ++y)
        for (int x = entry.left + 16; x < entry.right; ++x)
          differ += rgbOf(want.pixels().pixel(x, y)) != rgbOf(frame->pixel(x, y));
      return differ;
    };
    EXPECT_EQ(rowShows(name), 0);
    // One extra letter has to show up as a difference. This proves that the comparison really sees
    // the text and does not match just any lit row.
    EXPECT_GT(rowShows(name + "x"), 0);
    window->click(middle(entry), kLButton);
    editor->idle();
    ASSERT_FALSE(menu->isPopupOpen());
    // The reports pile up over the cases, so the checks look at the last one.
    ASSERT_FALSE(listener.reports.empty());
    EXPECT_EQ(listener.reports.back()->getTag(), 430 + c.category);
    EXPECT_EQ(listener.values.back(), static_cast<float>(c.entry));
  }
  // The wheel scrolls a long pop-up by a row.
  window->click(CPoint(40, 334), kLButton);
  editor->idle();
  CRect first = menu->getPopupEntryRect(0, 0);
  // The pop-up may open already scrolled. 30 notches up are more than the 25 rows, so row 0 is
  // sure to come into view, and its rectangle is then read again.
  if (first.isEmpty()) {
    window->wheel(middle(menu->getPopupRect(0)), 30);
    editor->idle();
  }
  first = menu->getPopupEntryRect(0, 0);
  ASSERT_FALSE(first.isEmpty());
  window->wheel(middle(menu->getPopupRect(0)), -1);
  editor->idle();
  EXPECT_TRUE(menu->getPopupEntryRect(0, 0).isEmpty());
  // Entry 1 must stand exactly where entry 0 stood before the notch.
  EXPECT_EQ(menu->getPopupEntryRect(0, 1), first) << "one row up per notch";
  menu->cancelPopup();
  // This test does not use the fixture, so no TearDown closes the editor for it.
  editor->close();
}

TEST_F(HeadlessKit, SplashScreenShowsItsPictureUntilTheNextClick) {
  CBitmap* about = new CBitmap(148);
  // The first rectangle is the spot that takes the click, the second is where the picture appears.
  // The picture starts at 20,20, so frame pixel 100,100 is picture pixel 80,80.
  auto* splash =
      new CSplashScreen(CRect(10, 10, 40, 40), &listener, 362, about, CRect(20, 20, 220, 190));
  about->forget();
  frame->addView(splash);
  idle();
  EXPECT_EQ(at(100, 100), 0x000000u);
  window->click(CPoint(15, 15), kLButton);
  idle();
  EXPECT_TRUE(splash->isShown());
  EXPECT_EQ(frame->getModalView(), splash);
  EXPECT_EQ(at(100, 100), bitmapPixel(about, 80, 80));
  // Any click, even outside the picture, hides it.
  window->click(CPoint(230, 195), kLButton);
  idle();
  EXPECT_FALSE(splash->isShown());
  EXPECT_EQ(frame->getModalView(), nullptr);
  EXPECT_EQ(at(100, 100), 0x000000u);
  // Showing the picture and hiding it are reported once each.
  EXPECT_EQ(listener.reports.size(), 2u);
}

TEST_F(HeadlessKit, MovieBitmapPicksTheFrameOfItsValue) {
  CBitmap* keys = new CBitmap(131);  // six frames of 14 x 20
  auto* movie = new CMovieBitmap(CRect(10, 10, 24, 30), nullptr, 0, 6, 20, keys);
  keys->forget();
  frame->addView(movie);
  for (int f = 0; f < 6; ++f) {
    // Six frames divide the range from 0 to 1 into five steps, so frame 3 belongs to the value
    // 0.6. The sample is 14 rows into its frame, which for frame 3 is picture row 3 * 20 + 14 =
    // 74.
    movie->setValue(f / 5.0f);
    idle();
    EXPECT_EQ(movie->currentFrame(), f);
    EXPECT_EQ(at(17, 24), bitmapPixel(keys, 7, f * 20 + 14)) << "frame " << f;
  }
}

// A control that takes the mouse: it asks for the capture at the press
// and records what the frame sends it afterwards.
struct Tracker : CControl {
  // One line per event: its kind, the position, and the held buttons and keys as a sum. Left
  // counts 1, right 4 and Shift 8, so a move with left and Shift held ends in 9.
  std::vector<std::string> seen;
  bool capture = true;
  explicit Tracker(const CRect& r) : CControl(r) {}
  static std::string text(const char* what, const CPoint& p, int buttons) {
    return std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
           std::to_string(buttons);
  }
  CMouseEventResult onMouseDown(CPoint& p, int b) override {
    seen.push_back(text("down", p, b));
    // The return value decides about the rest of the drag. With capture the frame sends this view
    // the later moves and the release; with plain handled it hears only the press.
    return capture ? kMouseEventCapture : kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& p, int b) override {
    seen.push_back(text("move", p, b));
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseUp(CPoint& p, int b) override {
    seen.push_back(text("up", p, b));
    return kMouseEventHandled;
  }
  void onMouseCancel() override { seen.push_back("cancel"); }
};

TEST_F(HeadlessKit, TheViewThatTakesThePressGetsTheMovesAndTheReleaseWherever) {
  auto* tracker = new Tracker(CRect(0, 0, 100, 100));
  auto* other = new Tracker(CRect(100, 0, 200, 100));
  frame->addView(tracker);
  frame->addView(other);
  window->move(CPoint(50, 50), 0);  // no capture: a plain move goes nowhere
  window->press(CPoint(5, 5), kLButton);
  window->move(CPoint(150, 60), kLButton | kShift);
  // A second button pressed during the drag goes to the capturing view, although the pointer is
  // over the other one. Because left is still held, it counts as part of the same drag.
  window->press(CPoint(150, 60), kLButton | kRButton);
  // The number passed with a release is what remains held. Left is still down here, so the drag
  // goes on; only the next release, with 0, ends it. The move after that must leave no trace in
  // the list.
  window->release(CPoint(150, 60), kLButton);
  window->release(CPoint(160, 70), 0);
  window->move(CPoint(60, 60), 0);
  idle();
  EXPECT_EQ(tracker->seen, (std::vector<std::string>{"down 5,5 1", "move 150,60 9", "down 150,60 5",
                                                     "up 150,60 1", "up 160,70 0"}));
  EXPECT_TRUE(other->seen.empty()) << "the view under the pointer hears nothing of the drag";
  EXPECT_EQ(frame->getMouseCapture(), nullptr);
  // A press with no button held before it: the last drag's release was
  // lost, so that drag is cancelled and the press starts afresh.
  tracker->seen.clear();
  window->press(CPoint(5, 5), kLButton);
  window->press(CPoint(6, 6), kLButton);
  window->release(CPoint(6, 6), 0);
  idle();
  EXPECT_EQ(tracker->seen,
            (std::vector<std::string>{"down 5,5 1", "cancel", "down 6,6 1", "up 6,6 0"}));
  // A view that does not capture hears only its press.
  other->capture = false;
  window->drag(CPoint(150, 50), {CPoint(160, 50)}, kLButton);
  idle();
  EXPECT_EQ(other->seen, (std::vector<std::string>{"down 150,50 1"}));
}

TEST_F(HeadlessKit, ADragEndsWithACancelWhenTheViewGoesOrTheWindowCloses) {
  auto* tracker = new Tracker(CRect(0, 0, 100, 100));
  frame->addView(tracker);
  window->press(CPoint(5, 5), kLButton);
  idle();
  EXPECT_EQ(frame->getMouseCapture(), tracker);
  // An extra reference keeps the tracker alive through `removeView`, so that its record can be
  // read and the same object added again.
  tracker->remember();
  frame->removeView(tracker, true);
  EXPECT_EQ(tracker->seen.back(), "cancel");
  EXPECT_EQ(frame->getMouseCapture(), nullptr);
  frame->addView(tracker);
  tracker->seen.clear();
  // The capture ended with the removal, so this release belongs to no drag and must not appear in
  // the record.
  window->release(CPoint(5, 5), 0);
  window->press(CPoint(5, 5), kLButton);
  idle();
  window->lose();
  idle();
  EXPECT_EQ(tracker->seen, (std::vector<std::string>{"down 5,5 1", "cancel"}));
  editor->close();
  // Closing the editor in the middle of a drag.
  ASSERT_TRUE(editor->open(nullptr));
  // Closing the editor ended the old frame and its window, so both pointers have to be fetched
  // again before use.
  frame = editor->getFrame();
  window = frame->headless();
  auto* again = new Tracker(CRect(0, 0, 100, 100));
  frame->addView(again);
  // Closing the editor lets go of the frame's views. This reference keeps the record readable
  // afterwards and is given back by `forget()` below.
  again->remember();
  window->press(CPoint(5, 5), kLButton);
  idle();
  editor->close();
  EXPECT_EQ(again->seen, (std::vector<std::string>{"down 5,5 1", "cancel"}));
  again->forget();
  // Opened again so that TearDown finds an open editor to close.
  ASSERT_TRUE(editor->open(nullptr));
  frame = editor->getFrame();
}

// The fake time in milliseconds. It sits outside the tests because the tick source lambdas capture
// nothing, and it keeps its value from one test to the next.
std::uint32_t fakeNow = 0;

TEST_F(HeadlessKit, IdleStuffRunsTheHostsIdleAtMostEvery100ms) {
  // Each reading moves the clock on by 30 ms. Eight calls with one reading each span 210 ms, which
  // leaves room for a first host idle and two more.
  AEffGUIEditor::setTickSource([] { return fakeNow += 30; });
  for (int i = 0; i < 8; ++i) editor->doIdleStuff();
  int hostIdles = test::RecordingHost::count(test::kHostIdle);
  EXPECT_GE(hostIdles, 1);
  EXPECT_LE(hostIdles, 3);
}

TEST_F(HeadlessKit, WaitHoldsForTheSteadyClock) {
  auto start = std::chrono::steady_clock::now();
  editor->wait(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(HeadlessKit, DoubleClickNeedsTheSameControlWithinTheTime) {
  AEffGUIEditor::setTickSource([] { return fakeNow; });
  fakeNow = 1000;
  // The two controls are in no frame. `isDoubleClick` stands for a click by itself: it compares
  // the fake time and the control with those of the click before, a memory that the controls
  // share.
  CControl a(CRect(0, 0, 10, 10)), b(CRect(10, 0, 20, 10));
  EXPECT_FALSE(a.isDoubleClick());
  fakeNow += 200;
  EXPECT_TRUE(a.isDoubleClick());
  // No time has passed since the last call, so only the completed pair can make this one false.
  EXPECT_FALSE(a.isDoubleClick()) << "a third click starts again";
  fakeNow += 100;
  EXPECT_FALSE(b.isDoubleClick()) << "another control";
  fakeNow += 1000;
  EXPECT_FALSE(b.isDoubleClick()) << "too slow";
}

TEST_F(HeadlessKit, WheelGoesToTheViewUnderTheMouse) {
  struct Wheel : CControl {
    float total = 0;
    using CControl::CControl;
    bool onWheel(CDrawContext*, const CPoint&, float d) override {
      total += d;
      return true;
    }
  };
  auto* left = new Wheel(CRect(0, 0, 100, 100));
  auto* right = new Wheel(CRect(100, 0, 200, 100));
  frame->addView(left);
  frame->addView(right);
  window->wheel(CPoint(150, 50), -1);
  window->wheel(CPoint(150, 50), -1);
  window->wheel(CPoint(50, 50), 1);
  idle();
  EXPECT_EQ(right->total, -2.0f);
  EXPECT_EQ(left->total, 1.0f);
  // The host's own wheel call goes to the view under the pointer too.
  window->move(CPoint(150, 40), 0);
  idle();
  EXPECT_TRUE(editor->onWheel(-1));
  EXPECT_EQ(right->total, -3.0f);
}

TEST_F(HeadlessKit, OffscreenPicturesCopyIntoTheWindow) {
  COffscreenContext off(frame, 40, 30, CColor{10, 200, 30, 0});
  off.setFillColor(CColor{250, 250, 0, 0});
  off.fillRect(CRect(10, 10, 20, 20));
  off.copyFrom(frame->getDrawContext(), CRect(100, 100, 140, 130));
  frame->present();
  EXPECT_EQ(at(100, 100), 0x0AC81Eu);
  // Frame pixel 115,115 is pixel 15,15 of the small picture, inside the square filled from 10 to
  // 20.
  EXPECT_EQ(at(115, 115), 0xFAFA00u);
  EXPECT_EQ(at(140, 130), 0x000000u) << "nothing outside the destination";
}

TEST_F(HeadlessKit, FontsGrowWithTheirSizesAndPolygonsFill) {
  CDrawContext* c = frame->getDrawContext();
  c->setFont(kNormalFontVeryBig);
  int big = c->getStringWidth("KORVAL");
  c->setFont(kNormalFontVerySmall);
  int small = c->getStringWidth("KORVAL");
  // The nominal sizes are 18 and 9, a ratio of 2. Asking only for more than one and a half leaves
  // room for rounding in the glyph widths.
  EXPECT_GT(big, small * 3 / 2);
  EXPECT_EQ(standardFontSize(kNormalFontVeryBig), 18);
  EXPECT_EQ(standardFontSize(kNormalFontVerySmall), 9);
  EXPECT_EQ(standardFontSize(kSymbolFont), 13);
  const CPoint triangle[] = {{10, 10}, {60, 10}, {10, 60}};
  c->setFillColor(kRedCColor);
  c->fillPolygon(triangle, 3);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  // The slanted edge runs along x + y = 70. 15,15 lies inside it; 55,55 is beyond it but still
  // within the triangle's bounding box, so a fill of the whole box would fail here.
  EXPECT_EQ(at(55, 55), 0x000000u);
}

struct ResizeCase {
  bool hostCanSize;
  const char* name;
};

class FrameResize : public HeadlessKit, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(FrameResize, AsksTheHostWhenItCanElseResizesItself) {
  // SetUp has just cleared this flag, so it must be set in the test body, before the frame is
  // asked to resize.
  test::RecordingHost::canSizeWindow = GetParam().hostCanSize;
  ASSERT_TRUE(frame->setSize(535, 579));
  // The flag is compared as a number: exactly one request when the host can size the window, none
  // when it cannot. The resulting sizes must be the same both ways.
  EXPECT_EQ(test::RecordingHost::count(test::kResizeWindow), GetParam().hostCanSize);
  EXPECT_EQ(window->width(), 535);
  EXPECT_EQ(window->height(), 579);
  EXPECT_EQ(frame->picture().height, 579);
  EXPECT_FALSE(frame->setSize(0, 10));
}

INSTANTIATE_TEST_SUITE_P(Hosts, FrameResize,
                         ::testing::Values(ResizeCase{true, "host"}, ResizeCase{false, "self"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessKit, SnapshotWritesThePicture) {
  auto* lamp = new CBitmap(147);
  frame->addView(new COnOffButton(CRect(0, 0, 24, 24), nullptr, 0, lamp));
  lamp->forget();
  idle();
  korval::test::ScratchFolder scratch("korval-gui-snapshot");
  std::string path = scratch / "snapshot.png";
  ASSERT_TRUE(frame->snapshot(path.c_str()));
  PngImage shot;
  ASSERT_TRUE(loadPng(path, shot));
  EXPECT_EQ(shot.width, 240);
  EXPECT_EQ(shot.height, 200);
  // The mask drops the top byte of the stored pixel, because `at()` returns only the 24 colour
  // bits.
  EXPECT_EQ(shot.at(12, 12) & 0xFFFFFFu, at(12, 12));
}

TEST_F(HeadlessKit, RemovedViewsSurviveAndTheFrameDestroysTheRest) {
  struct Counted : CView {
    // Points to the test's own counter, so views of this type must be destroyed before the test
    // ends.
    int* alive;
    Counted(const CRect& r, int* a) : CView(r), alive(a) { ++*alive; }
    ~Counted() override { --*alive; }
  };
  int alive = 0;
  auto* kept = new Counted(CRect(0, 0, 10, 10), &alive);
  frame->addView(kept);
  frame->addView(new Counted(CRect(10, 0, 20, 10), &alive));
  EXPECT_EQ(frame->getNbViews(), 2);
  // Removed without the second argument, the view is not released by the frame. The test then owns
  // it and has to call `forget()` itself.
  EXPECT_TRUE(frame->removeView(kept));
  EXPECT_EQ(frame->getNbViews(), 1);
  editor->close();
  EXPECT_EQ(alive, 1) << "the frame destroyed the view it still held";
  kept->forget();
  EXPECT_EQ(alive, 0);
  editor->idle();  // no frame: nothing happens
  ASSERT_TRUE(editor->open(nullptr));
  frame = editor->getFrame();
}

}  // namespace
}  // namespace korval
