// The editor window on the headless back end, driven by clicks, keys and
// the values the audio side publishes, over a stand-in instrument that
// records what the editor asks of it.
#include "editor/player_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/editor_face_double.h"
#include "editor/text_conversions.h"
#include "host/gui/bitmap.h"
#include "host/gui/frame.h"
#include "host/gui/headless_window.h"
#include "host/gui/ui_scale.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_environment.h"

namespace korval::test {
namespace {

// Integer division rounds to a whole pixel, which is near enough to hit a control.
CPoint centre(const layout::Box& b) {
  return CPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
}
// Takes the place from the layout table, so the tests follow a control that is moved there.
CPoint centre(std::string_view name) { return centre(layout::place(name).box); }
CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
// A key's lower part, where a white key shows below the black ones.
CPoint keyPoint(int k) {
  // Four pixels above the bottom edge.
  const layout::Box b = layout::keyBox(k);
  return CPoint((b.left + b.right) / 2, b.bottom - 4);
}

// Fixture: a PlayerEditor over a FaceDouble. Tests act through the window or change the double
// directly, let the editor idle, then read the controls or the calls the double recorded. State
// changed in the double alone reaches the controls after a refresh, a new selection or a published
// event.
class PlayerEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Layout pixels are window pixels here, whatever the desktop says.
    setEnvironment("KORVAL_UI_SCALE", "1");
    // Created after the scale is set, so layout points can be used as window points.
    editor = new PlayerEditor(nullptr, face);
    openWindow();
  }
  void TearDown() override {
    // Tests that close the window open it again, so there is an open one to close here. The editor
    // goes before face, which it refers to.
    editor->close();
    delete editor;
  }
  void openWindow() {
    ASSERT_TRUE(editor->open(nullptr));
    // Fetched at each opening, because a reopened editor has a new frame and the old pointer must
    // not be used.
    window = editor->getFrame()->headless();
    ASSERT_NE(window, nullptr);
    editor->idle();
  }
  void click(CPoint p, int buttons = kLButton) {
    window->click(p, buttons);
    editor->idle();
    // The modifiers of the click are let go again.
    window->move(p, 0);
    editor->idle();
  }
  // No idle between the two clicks, unlike two calls of click(), so they arrive as a pair.
  void doubleClick(CPoint p) {
    window->click(p, kLButton);
    window->click(p, kLButton);
    editor->idle();
  }
  // Does nothing when already expanded, since a click on the bar would collapse the panel. A
  // failed ASSERT leaves this helper alone, not the test that called it.
  void expand() {
    if (!editor->isExpanded()) click(centre("panel bar"));
    ASSERT_TRUE(editor->isExpanded());
  }
  // Opens the category list's first category and its first subcategory,
  // so the samples list shows 24 rows.
  void browseFirstSubcategory() {
    expand();
    // Row 0 is hit twice: first it is a category, then, in the same list, a subcategory.
    doubleClick(centre(editor->contentList()->cellRect(0)));
    ASSERT_EQ(editor->contentList()->getMode(), BrowserList::kSubcategories);
    doubleClick(centre(editor->contentList()->cellRect(0)));
    ASSERT_EQ(editor->samplesList()->rowCount(), 24);
  }
  void chooseMenuEntry(ChoiceMenu* menu, int entry) {
    click(centre(menu->getViewSize()));
    ASSERT_TRUE(menu->isPopupOpen());
    // The rectangle is asked for while the pop-up is open; 0 is the first menu level.
    click(centre(menu->getPopupEntryRect(0, entry)));
    ASSERT_FALSE(menu->isPopupOpen());
  }
  // Replaces the field's text as a user would: click into it, erase, type, and finish with Enter.
  void type(CTextEdit* edit, const char* text) {
    click(centre(edit->getViewSize()));
    ASSERT_TRUE(edit->isEditing());
    // Eight Backspaces are enough for the longest text these tests show in a field, such as
    // "240.00" with six characters.
    for (int i = 0; i < 8; ++i) window->key(KeyCode{0, kKeyBack, 0});
    window->type(std::string(text) + "\n");
    editor->idle();
  }

  FaceDouble face;
  PlayerEditor* editor = nullptr;
  HeadlessWindow* window = nullptr;
};

TEST_F(PlayerEditorTest, OpensCollapsedAndReportsItsRectangle) {
  EditorRect* r = nullptr;
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->right - r->left, 535);
  EXPECT_EQ(r->bottom - r->top, 394);
  EXPECT_FALSE(editor->lowerPanelShown());
  // -1 stands for no pad; the display then shows the whole range from 0 to 1.
  EXPECT_EQ(editor->currentPad(), -1);
  EXPECT_EQ(editor->loopDisplay()->getStart(), 0.0f);
  EXPECT_EQ(editor->loopDisplay()->getEnd(), 1.0f);
  EXPECT_TRUE(face.channel().open());
  // The window shows the background's collapsed part with the bar on it.
  EXPECT_EQ(editor->getFrame()->getHeight(), 394);
}

TEST_F(PlayerEditorTest, ReopensExpandedWithTheLowerPanelAfterAnExpand) {
  // The expanded state lives in the editor object, so it survives close() and the next open, while
  // the channel to the audio side closes with the window.
  expand();
  EXPECT_EQ(window->height(), 579);
  editor->close();
  EXPECT_FALSE(face.channel().open());
  openWindow();
  EditorRect* r = nullptr;
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->bottom, 579);
  EXPECT_EQ(editor->getFrame()->getHeight(), 579);
  EXPECT_TRUE(editor->lowerPanelShown());
  EXPECT_TRUE(editor->getFrame()->isChild(editor->keyboard()));
  // The bar moves to the bottom edge of the expanded window, so its place is read from the view
  // below, not from the layout table.
  EXPECT_EQ(editor->panelBar()->getViewSize().bottom, 579);
  // And the bar collapses it again.
  click(centre(editor->panelBar()->getViewSize()));
  EXPECT_EQ(window->height(), 394);
  EXPECT_FALSE(editor->getFrame()->isChild(editor->keyboard()));
}

// A fader change goes to the selected kit pads and the current pad, or
// with Alt held to every pad.
TEST_F(PlayerEditorTest, FaderWritesThePadMask) {
  expand();
  // Keys 2 and 5 are pads 26 and 29, as kit key k is pad 24 + k.
  click(keyPoint(2), kLButton | kControl);
  click(keyPoint(5), kLButton | kControl);
  // Pad 30 is current without being selected, so the first case shows that both groups are
  // written.
  editor->selectPad(30);
  struct Case {
    const char* name;
    int modifiers;
    int dy;  // from the fader's middle: each case moves the handle
    std::vector<int> pads;
  };
  std::vector<int> all(kPadCount);
  for (int p = 0; p < kPadCount; ++p) all[p] = p;
  // Above the middle the value is over 0.5, below it under. The second case sits on the other side
  // of the first, so the value really changes and is written.
  const Case cases[] = {{"selection and current", 0, -20, {26, 29, 30}},
                        {"Alt: all", kAlt, 20, all}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    face.writes.clear();
    const CPoint v = centre("volume");
    click(CPoint(v.x, v.y + c.dy), kLButton | c.modifiers);
    // One click may write a pad more than once, in an order that does not matter here: sorting and
    // dropping repeats leaves the set of pads.
    std::vector<int> written = face.padsWritten(Volume);
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    EXPECT_EQ(written, c.pads);
    ASSERT_FALSE(face.writes.empty());
    EXPECT_EQ(face.writes.back().value > 0.5f, c.dy < 0);
  }
}

TEST_F(PlayerEditorTest, MenusWriteTheirEntryOrTheSnapFraction) {
  editor->selectPad(30);
  struct Case {
    const char* name;
    int slot;
    int entry;
    float written;
  };
  // The filter menus write the number of the entry. The snap menu writes a fraction instead: entry
  // 5 becomes 4/6.
  const Case cases[] = {
      {"snap 1/8", Quantize, 5, 4.0f / 6.0f},
      {"snap off", Quantize, 0, 0.0f},
      {"filter type band", FilterType, 2, 2.0f},
      {"filter slope 24db", FilterSlope, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    face.writes.clear();
    // The cast holds for the slots of this table, whose controls are all menus.
    chooseMenuEntry(static_cast<ChoiceMenu*>(editor->parameterControl(c.slot)), c.entry);
    ASSERT_FALSE(face.writes.empty());
    EXPECT_EQ(face.writes.back().index, 30 * kSlotParameterCount + c.slot);
    EXPECT_FLOAT_EQ(face.writes.back().value, c.written);
    // The first case turns snap on with a grid of 1/8, so the "snap off" case that follows has
    // something to turn off.
    if (c.slot == Quantize && c.entry == 5) {
      EXPECT_TRUE(editor->loopDisplay()->getSnap());
      EXPECT_EQ(editor->loopDisplay()->getGrid(), 0.125f);
    }
    if (c.slot == Quantize && c.entry == 0) {
      EXPECT_FALSE(editor->loopDisplay()->getSnap());
    }
  }
}

TEST_F(PlayerEditorTest, ShiftClickAfterCtrlClickSelectsTheRange) {
  expand();
  // The Ctrl-click makes key 3, pad 27, the anchor. The Shift-click on key 1 then selects
  // backwards from it, and the anchor stays where it was.
  click(keyPoint(3), kLButton | kControl);
  click(keyPoint(1), kLButton | kShift);
  for (int k = 0; k < 24; ++k)
    EXPECT_EQ(editor->key(k)->getState() == KeyButton::kSelected, k >= 1 && k <= 3) << "key " << k;
  EXPECT_EQ(editor->rangeAnchor(), 27);
  // A plain click clears the selection and sounds the key.
  face.notes.clear();
  click(keyPoint(7));
  for (int k = 0; k < 24; ++k) EXPECT_NE(editor->key(k)->getState(), KeyButton::kSelected);
  ASSERT_GE(face.notes.size(), 2u);
  // Key 7 plays note 60 + 7 and makes pad 24 + 7 current. The first report has a level above 0,
  // the last has 0 for the release.
  EXPECT_EQ(face.notes.front().note, 67);
  EXPECT_GT(face.notes.front().level, 0.0f);
  EXPECT_EQ(face.notes.back().level, 0.0f);
  EXPECT_EQ(editor->currentPad(), 31);
}

TEST_F(PlayerEditorTest, DoubleClickOnASampleFillsTheFirstEmptyKitPad) {
  // Keys 0 and 1 are taken, so the first empty kit pad is 26, which is key 2.
  face.load(24);
  face.load(25);
  browseFirstSubcategory();
  const CRect cell = editor->samplesList()->cellRect(5);
  // Aims eight pixels inside the right end of the row.
  doubleClick(CPoint(cell.right - 8, (cell.top + cell.bottom) / 2));
  ASSERT_EQ(face.previewAssignments.size(), 1u);
  // The target is given as a note, not as a pad number; the second value is the row of the sample.
  EXPECT_EQ(face.previewAssignments[0][0], 26 + kFirstPadNote);
  EXPECT_EQ(face.previewAssignments[0][1], 5);
  EXPECT_EQ(editor->key(2)->getState(), KeyButton::kLoaded);
}

TEST_F(PlayerEditorTest, EditsClampWhatIsTyped) {
  struct Case {
    // A pointer to the accessor, so one table can cover three different fields.
    CTextEdit* (PlayerEditor::*edit)() const;
    const char* typed;
    const char* shown;
  };
  // Tempo stays within 60 to 240 and shows two decimals, semitones stop at -12 and the fine value
  // at 50. Text that is no number reads as 0: "abc" does not bring back the 50 of the case before
  // it.
  const Case cases[] = {
      {&PlayerEditor::tempoEdit, "300", "240.00"}, {&PlayerEditor::tempoEdit, "20", "60.00"},
      {&PlayerEditor::tempoEdit, "97.5", "97.50"}, {&PlayerEditor::semitoneEdit, "-20", "-12"},
      {&PlayerEditor::semitoneEdit, "7", "7"},     {&PlayerEditor::fineEdit, "99", "50"},
      {&PlayerEditor::fineEdit, "abc", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTextEdit* edit = (editor->*c.edit)();
    type(edit, c.typed);
    EXPECT_STREQ(edit->getText(), c.shown);
  }
}

TEST_F(PlayerEditorTest, InfoLineNamesTheBrowsedSubcategoryOrTheMissingFile) {
  face.open = false;
  // Changing the double tells the editor nothing, so the line has to be refreshed by hand.
  editor->refreshInfoLine();
  EXPECT_STREQ(editor->infoText(), "NO ZSN-FILE LOADED!");
  face.open = true;
  // Category 0 and subcategory 1, both counted from 0: the second kit of "Drums".
  face.browsed[0] = 0;
  face.browsed[1] = 1;
  editor->refreshInfoLine();
  EXPECT_STREQ(editor->infoText(), "Drums / Kit 2");
}

TEST_F(PlayerEditorTest, CategoryListIsSortedWithoutCaseAndTheMenuKeepsLibraryTags) {
  expand();
  BrowserList* list = editor->contentList();
  ASSERT_EQ(list->rowCount(), 2);
  // The library has "Drums" at 0 and "bass" at 1. A sort by character code would put the capital
  // first; here "bass" leads and its row keeps library index 1.
  EXPECT_STREQ(list->rowName(0), "bass");
  EXPECT_EQ(list->rowIndex(0), 1);
  ChoiceMenu* menu = editor->categoryMenu();
  ASSERT_EQ(menu->getNbEntries(), 2);
  // The menu is sorted the same way, but each tag is 430 plus the library index: 431 for "bass",
  // 430 for "Drums".
  EXPECT_EQ(menu->getSubMenu(0)->getTag(), 431);
  EXPECT_EQ(menu->getSubMenu(1)->getTag(), 430);
  // Choosing "Drums / Kit 2" through the pop-up loads it.
  click(centre("category menu"));
  ASSERT_TRUE(menu->isPopupOpen());
  // Entry 1 of the first level is "Drums" and opens the second level, where entry 1 is "Kit 2".
  click(centre(menu->getPopupEntryRect(0, 1)));
  ASSERT_NE(menu->getPopupMenu(1), nullptr);
  click(centre(menu->getPopupEntryRect(1, 1)));
  ASSERT_FALSE(face.subcategoryLoads.empty());
  // The load is asked for with library indices: "Drums" is entry 1 in the menu but category 0.
  EXPECT_EQ(face.subcategoryLoads.back(), (std::array<int, 2>{0, 1}));
  EXPECT_STREQ(editor->infoText(), "Drums / Kit 2");
  EXPECT_EQ(editor->samplesList()->rowCount(), 24);
}

// What the audio side publishes shows at the next idle.
TEST_F(PlayerEditorTest, HeldPreviewPadsLightTheirSampleRows) {
  browseFirstSubcategory();
  BrowserList* list = editor->samplesList();
  struct Case {
    const char* name;
    int pad;
    int litRow;
  };
  // Pads 0 to 23 belong to the sample rows. Pad 24 is a kit pad: it lights the lamp but no row,
  // and -1 matches none.
  const Case cases[] = {{"note 59", 23, 23}, {"note 60", 24, -1}, {"note 36", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One bit for each held pad, and -1 for no play position. Each case replaces the mask, so row
    // 23 must also go dark when pad 24 takes over.
    face.channel().publishVoices(std::uint64_t{1} << c.pad, -1.0f);
    editor->idle();
    for (int r = 0; r < 24; ++r)
      EXPECT_EQ(list->rowMark(r) == BrowserList::kPlayingMark, r == c.litRow) << "row " << r;
    EXPECT_EQ(editor->lamp()->getValue(), 1.0f);
  }
  face.channel().publishVoices(0, -1.0f);
  editor->idle();
  // With nothing held, a row goes back to its ordinary mark.
  EXPECT_EQ(list->rowMark(23), BrowserList::kSampleMark);
  EXPECT_EQ(editor->lamp()->getValue(), 0.0f);
}

TEST_F(PlayerEditorTest, RadarFollowsThePlayedNoteAtTheNextIdle) {
  expand();
  // Note 40 is pad 4, a preview pad, and note 65 is pad 29, kit key 5: radar follows both kinds,
  // and pad = note - 36.
  face.channel().notePlayed(40);
  editor->idle();
  EXPECT_EQ(editor->currentPad(), 4);
  face.channel().notePlayed(65);
  editor->idle();
  EXPECT_EQ(editor->currentPad(), 29);
  EXPECT_EQ(editor->key(5)->getState(), KeyButton::kSelected);
  // With radar off the editor stays where it is.
  click(centre("radar"));
  // Radar was on from the start, so the click must have turned it off; otherwise note 50 would
  // move the editor to pad 14.
  ASSERT_LT(editor->button(PlayerEditor::kRadarButton)->getValue(), 0.5f);
  face.channel().notePlayed(50);
  editor->idle();
  EXPECT_EQ(editor->currentPad(), 29);
}

// The two counters and the play position the audio side publishes.
TEST_F(PlayerEditorTest, IdleFollowsTheCountersAndThePlayPosition) {
  editor->selectPad(30);
  // Written behind the editor's back. Idle doesn't compare parameters; it rereads the region once
  // regionEdited() has been called.
  face.parameters[30 * kSlotParameterCount + Start] = 0.25f;
  face.parameters[30 * kSlotParameterCount + End] = 0.75f;
  editor->idle();
  EXPECT_EQ(editor->loopDisplay()->getStart(), 0.0f) << "nothing said the region moved";
  face.channel().regionEdited(30);
  editor->idle();
  EXPECT_EQ(editor->loopDisplay()->getStart(), 0.25f);
  EXPECT_EQ(editor->loopDisplay()->getEnd(), 0.75f);

  face.parameters[30 * kSlotParameterCount + Volume] = 0.125f;
  editor->idle();
  // The region event did not reread the other parameters; programLoaded() does.
  EXPECT_NE(editor->parameterControl(Volume)->getValue(), 0.125f);
  face.channel().programLoaded();
  editor->idle();
  EXPECT_EQ(editor->parameterControl(Volume)->getValue(), 0.125f);

  // Pad 30 is the current pad, so its position shows in the display; -1 takes the marker away
  // again.
  face.channel().publishVoices(std::uint64_t{1} << 30, 0.5f);
  editor->idle();
  EXPECT_EQ(editor->loopDisplay()->getPlayPosition(), 0.5f);
  EXPECT_EQ(editor->lamp()->getValue(), 1.0f);
  face.channel().publishVoices(0, -1.0f);
  editor->idle();
  EXPECT_EQ(editor->loopDisplay()->getPlayPosition(), -1.0f);
}

TEST_F(PlayerEditorTest, ProcessPreparesTheMaskedPadsInTheModeOfTheClick) {
  editor->selectPad(30);
  // Typed through the fields, so the test also covers the way from the text to the numbers handed
  // over.
  type(editor->tempoEdit(), "96");
  type(editor->semitoneEdit(), "-3");
  struct Case {
    const char* name;
    int buttons;
    int mode;
  };
  // A plain left click asks for mode 1; Ctrl or the right button asks for mode 3.
  const Case cases[] = {
      {"left", kLButton, 1}, {"Ctrl", kLButton | kControl, 3}, {"right", kRButton, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    face.processed.clear();
    click(centre("process"), c.buttons);
    ASSERT_EQ(face.processed.size(), 1u);
    const FaceDouble::Processed& p = face.processed[0];
    EXPECT_EQ(p.preparation.stretchMode, c.mode);
    EXPECT_EQ(p.preparation.tempo, 96.0f);
    EXPECT_EQ(p.preparation.semitones, -3);
    // Nothing is selected, so the mask holds the current pad alone.
    EXPECT_EQ(std::count(p.mask.begin(), p.mask.end(), true), 1);
    EXPECT_TRUE(p.mask[30]);
    // The button springs back after a click, ready for the next case.
    EXPECT_EQ(editor->button(PlayerEditor::kProcessButton)->getValue(), 0.0f);
  }
}

TEST_F(PlayerEditorTest, NewEmptiesTheKitAndClearsTheDisplay) {
  expand();
  face.load(24);
  face.load(30);
  // The double was loaded without the editor knowing. Marking the keys first means that they have
  // to be emptied by "new".
  editor->refreshKeyMarks();
  editor->selectPad(30);
  click(centre("new"));
  EXPECT_EQ(face.kitClears, 1);
  EXPECT_EQ(editor->currentPad(), -1);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(editor->key(k)->getState(), KeyButton::kEmpty);
  EXPECT_EQ(editor->loopDisplay()->getEnd(), 1.0f);
}

TEST_F(PlayerEditorTest, OneBarLoopCountsOneBar) {
  // 88200 frames at 44100 and 120 beats a minute: exactly one bar.
  std::vector<std::int16_t> frames(88200 + 4);
  SampleEntry entry{};
  entry.sampleRate = 44100;
  entry.length = 88200;
  // Leaves one spare sample before the loop and three after it, so a read just past either end
  // stays inside the vector.
  entry.data = frames.data() + 1;
  face.entry = &entry;
  struct Case {
    float tempo;
    float bars;
  };
  // The loop lasts two seconds: 4 beats at 120, 8 at 240, 2 at 60 and 6 at 180. Half a bar counts
  // as 1, and one and a half as 2.
  for (const Case& c :
       {Case{120.0f, 1.0f}, Case{240.0f, 2.0f}, Case{60.0f, 1.0f}, Case{180.0f, 2.0f}}) {
    SCOPED_TRACE(c.tempo);
    face.load(30);
    face.pads[30].tempo = c.tempo;
    // The pad is already current after the first round, so the test relies on selectPad() reading
    // the loop anew each time.
    editor->selectPad(30);
    EXPECT_EQ(editor->loopDisplay()->getBars(), c.bars);
  }
  // entry and frames end with this function, while the editor lives on into TearDown(): it lets go
  // of the pad before they disappear.
  editor->selectPad(-1);
  face.entry = nullptr;
}

TEST_F(PlayerEditorTest, CloseKeepsRadarAndCurrentPadForTheNextOpen) {
  editor->selectPad(12);
  editor->close();
  EXPECT_EQ(face.channel().currentPad(), 12);
  EXPECT_EQ(face.radar(), 1.0f);
  // Changed while the window is closed: the next open must take radar from the instrument, not
  // from what the old button showed.
  face.setRadar(0.0f);
  openWindow();
  EXPECT_EQ(editor->currentPad(), 12);
  EXPECT_EQ(editor->button(PlayerEditor::kRadarButton)->getValue(), 0.0f);
}

TEST(UiScale, FollowsTheSettingsInTurnAndNeverGoesBelowOne) {
  struct Case {
    const char* korval;
    const char* gdk;
    double dpi;
    double scale;
  };
  // KORVAL's own value comes first, then GDK's, then dpi / 96. Empty text and "1,5" are passed
  // over for the next source. The result stays within 1 and 3, and a dpi value lands on a quarter:
  // 110 / 96 is about 1.15 and gives 1.25.
  const Case cases[] = {
      {"2", nullptr, 0, 2.0},        {"1.5", "3", 192, 1.5},       {"5", nullptr, 0, 3.0},
      {"0.5", nullptr, 0, 1.0},      {nullptr, "2", 96, 2.0},      {"", "2", 0, 2.0},
      {"1,5", "2", 0, 2.0},          {nullptr, nullptr, 144, 1.5}, {nullptr, nullptr, 120, 1.25},
      {nullptr, nullptr, 110, 1.25}, {nullptr, nullptr, 96, 1.0},  {nullptr, nullptr, 72, 1.0},
      {nullptr, nullptr, 0, 1.0},
  };
  for (const Case& c : cases) {
    // A null pointer can't be made into a std::string, so "-" stands for it in the trace.
    SCOPED_TRACE(std::string(c.korval ? c.korval : "-") + " / " + (c.gdk ? c.gdk : "-") + " / " +
                 std::to_string(c.dpi));
    EXPECT_EQ(uiScaleFrom(c.korval, c.gdk, c.dpi), c.scale);
  }
}

// At scale 2 the window and the rectangle double, a click at doubled
// coordinates reaches the same control, and the picture is the layout's
// drawn twice as large.
TEST(UiScale, DoublesTheWindowAndMapsClicksBack) {
  // Has to come before the editor is built. This test makes its own editor, since the fixture
  // fixes the scale at 1.
  setEnvironment("KORVAL_UI_SCALE", "2");
  FaceDouble face;
  auto* editor = new PlayerEditor(nullptr, face);
  ASSERT_TRUE(editor->open(nullptr));
  EditorRect* r = nullptr;
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->right, 1070);
  EXPECT_EQ(r->bottom, 788);
  HeadlessWindow* window = editor->getFrame()->headless();
  EXPECT_EQ(window->width(), 1070);
  EXPECT_EQ(window->height(), 788);
  editor->idle();
  // The lamp's bezel and the background match at doubled places.
  CBitmap back(layout::kBackgroundPicture);
  for (CPoint p : {CPoint(100, 30), CPoint(300, 350), CPoint(30, 120)}) {
    // The top byte is masked off, as the colours alone are compared.
    const std::uint32_t want = back.pixels().pixel(p.x, p.y) & 0xFFFFFF;
    const std::uint32_t got = editor->getFrame()->pixel(2 * p.x, 2 * p.y) & 0xFFFFFF;
    // Compares the three colour bytes one by one and allows a difference of 24 in each, because
    // enlarging may blend neighbouring pixels.
    auto near = [](std::uint32_t a, std::uint32_t b) {
      for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)) > 24)
          return false;
      return true;
    };
    EXPECT_TRUE(near(want, got)) << p.x << "," << p.y;
  }
  const CPoint bar = centre("panel bar");
  window->click(CPoint(2 * bar.x, 2 * bar.y), kLButton);
  editor->idle();
  EXPECT_TRUE(editor->isExpanded());
  // Asked for again after the expansion; the height is now 2 * 579.
  ASSERT_TRUE(editor->getRect(&r));
  EXPECT_EQ(r->bottom, 1158);
  EXPECT_EQ(window->height(), 1158);
  face.notes.clear();
  const CPoint key = keyPoint(4);
  window->click(CPoint(2 * key.x, 2 * key.y), kLButton);
  editor->idle();
  ASSERT_FALSE(face.notes.empty());
  EXPECT_EQ(face.notes.front().note, 64);
  editor->close();
  delete editor;
  // The environment belongs to the whole process, so later tests get scale 1 back.
  setEnvironment("KORVAL_UI_SCALE", "1");
}

#if !defined(_WIN32)
// A host in a locale whose decimal mark is a comma still reads and shows
// the tempo with a point (the locale is built with glibc's localedef).
TEST(TextConversions, ReadAndShowAPointWhateverTheLocale) {
  ScratchFolder folder("korval-locale");
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8") + " >/dev/null 2>&1";
  // A machine without the tool or the locale sources skips the test instead of failing it.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
  ::setenv("LOCPATH", folder.path().c_str(), 1);
  // LOCPATH makes glibc look in the scratch folder, so the locale need not be installed.
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!set) {
    ::unsetenv("LOCPATH");
    GTEST_SKIP() << "no de_DE locale";
  }
  // Without this check the test could pass in a locale that uses a point anyway.
  char comma[32];
  std::snprintf(comma, sizeof comma, "%.2f", 1.5);
  EXPECT_STREQ(comma, "1,50");  // the locale is in force
  EXPECT_EQ(readTempo("120.00"), 120.0f);
  // The telling case: a reader that follows the locale would stop at the point and give 97, while
  // "120.00" reads as 120 either way.
  EXPECT_EQ(readTempo("97.25"), 97.25f);
  char shown[32];
  showTempo(97.25f, shown);
  EXPECT_STREQ(shown, "97.25");
  // The locale is process-wide too; "C" is what a program starts with.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}
#endif

}  // namespace
}  // namespace korval::test
