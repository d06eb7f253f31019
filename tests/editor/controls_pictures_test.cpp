// Pictures of every control in its states, drawn by the controls' own
// code in a headless window and written as PNG files, to be judged by
// eye. With KORVAL_PICTURE_DIR set (the korval-control-pictures target
// sets it to docs/controls) they go there, else into a scratch folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/png_image.h"
#include "tests/support/controls_test_support.h"
#include "tests/support/scratch_folder.h"

namespace korval {
namespace {

using test::KeyboardLayout;
using test::RecordingDrops;
using test::RecordingListener;

// A line of text saying what a row of the sheet shows.
struct Caption : CView {
  // Holds its own copy, so a caption does not depend on the lifetime of the string it was made
  // from.
  std::string text;
  Caption(const CRect& r, std::string t) : CView(r), text(std::move(t)) {}
  void draw(CDrawContext* c) override {
    c->setFont(kNormalFontSmall);
    c->setFontColor(CColor{220, 220, 220, 0});
    c->drawString(text.c_str(), size, false, kLeftText);
    // Marks the view as drawn; while it stays dirty, idle() would go on repainting it.
    setDirty(false);
  }
};

// A test calls open() first, adds its views to the frame and ends with save(), which draws and
// checks them. Views are created with new and handed to the frame, so the tests keep bare pointers
// to them and do not delete them.
class ControlPictures : public ::testing::Test {
 protected:
  // The size is chosen by each test to fit its sheet. Without a background, back stays null, so
  // controls that take it as their picture need background to be true.
  void open(int width, int height, bool background) {
    editor = new test::TestEditor(&effect, width, height);
    ASSERT_TRUE(editor->open(nullptr));
    frame = editor->getFrame();
    window = frame->headless();
    if (background) {
      back = new CBitmap(132);
      frame->setBackground(back);
      // The frame keeps the bitmap alive from here on, so back is a borrowed pointer that is good
      // as long as the frame holds its background.
      back->forget();
    }
  }
  // Runs before the members are destroyed, so the views go while the listener and the drop
  // recorder they point to still exist. The editor is null if a test never got as far as open().
  void TearDown() override {
    if (editor) editor->close();
  }
  void caption(int x, int y, const char* text) {
    frame->addView(new Caption(CRect(x, y, x + 260, y + 14), text));
  }
  // Writes the window as `name` and checks that it is a picture of the
  // window's size with something drawn in it.
  void save(const char* name) {
    // Draws whatever the test has changed since the last idle(), so that the snapshot shows the
    // final state.
    editor->idle();
    const char* dir = std::getenv("KORVAL_PICTURE_DIR");
    // An empty variable counts as unset; otherwise the path would become "/" + name, in the root
    // folder.
    std::string path = (dir && *dir ? std::string(dir) : scratch.path()) + "/" + name;
    ASSERT_TRUE(frame->snapshot(path.c_str())) << path;
    PngImage png;
    ASSERT_TRUE(loadPng(path, png)) << path;
    EXPECT_EQ(png.width, frame->getWidth());
    EXPECT_EQ(png.height, frame->getHeight());
    int colours = 0;
    std::uint32_t first = png.at(0, 0);
    // Counts pixels unlike the top left one, not distinct colours. More than a fiftieth must
    // differ: for the keyboard sheet of 540 x 216 that is more than 2332 pixels.
    for (std::uint32_t p : png.pixels) colours += p != first;
    EXPECT_GT(colours, png.width * png.height / 50) << name << " is nearly blank";
  }

  korval::test::ScratchFolder scratch{"korval-control-pictures"};
  test::TestEffect effect;
  test::TestEditor* editor = nullptr;
  CFrame* frame = nullptr;
  HeadlessWindow* window = nullptr;
  CBitmap* back = nullptr;
  RecordingListener listener;
  RecordingDrops drops;
};

TEST_F(ControlPictures, Keyboard) {
  // Four rows of 52 pixels, plus a margin of 8.
  open(540, 4 * 52 + 8, false);
  const char* rows[] = {"all pads empty", "pads 0-7 loaded, key 4 down",
                        "keys 2 and 5 selected, 10 (black) down",
                        "selected key 2 down beside down key 0"};
  std::vector<std::unique_ptr<KeyboardLayout>> boards;
  for (int r = 0; r < 4; ++r) {
    // The layout starts at (198, 372) in the editor. The offsets bring it to x 8 and y 8 + 52 * r,
    // so the boards stand below each other with their captions to the right.
    boards.push_back(
        std::make_unique<KeyboardLayout>(frame, &listener, &drops, -190, -364 + 52 * r));
    caption(300, 20 + 52 * r, rows[r]);
  }
  for (int k = 0; k < 8; ++k) boards[1]->keys[k]->setState(KeyButton::kLoaded);
  // A value above 0 shows the key as down. Values and states are set after the views were added,
  // and save() draws them.
  boards[1]->keys[4]->setValue(0.8f);
  for (int k = 0; k < 8; ++k) boards[2]->keys[k]->setState(KeyButton::kLoaded);
  boards[2]->keys[2]->setState(KeyButton::kSelected);
  boards[2]->keys[5]->setState(KeyButton::kSelected);
  boards[2]->keys[10]->setValue(0.8f);
  // Keys 0 and 2 are neighbouring white keys with black key 1 between them. The layout links such
  // neighbours, so this row shows how a key is drawn when the one beside it is down too.
  boards[3]->keys[2]->setState(KeyButton::kSelected);
  boards[3]->keys[0]->setValue(0.8f);
  boards[3]->keys[2]->setValue(0.8f);
  save("keyboard.png");
}

TEST_F(ControlPictures, ToggleButtons) {
  open(330, 4 * 36 + 8, false);
  struct Kind {
    int picture;
    const char* name;
  };
  const Kind kinds[] = {{133, "small button (filter, loop, reverse...)"},
                        {140, "process"},
                        {143, "up one level"},
                        {145, "program (new, load, save, radar)"}};
  for (int i = 0; i < 4; ++i) {
    CBitmap* b = new CBitmap(kinds[i].picture);
    // The picture holds the off and on states one above the other, so a button is half as high as
    // its bitmap.
    int w = b->getWidth(), h = b->getHeight() / 2, y = 8 + 36 * i;
    for (int on = 0; on < 2; ++on) {
      auto* t = new ToggleButton(CRect(8 + 40 * on, y, 8 + 40 * on + w, y + h), &listener, 7, b);
      t->setValue(static_cast<float>(on));
      frame->addView(t);
    }
    // Released after the inner loop, because both buttons of the row are built from the same
    // bitmap.
    b->forget();
    caption(96, y, kinds[i].name);
  }
  caption(8, 8 + 36 * 4 - 10, "off, on");
  save("toggle-buttons.png");
}

// The editor's upper panel menus over the background, then the same with
// the snap menu's pop-up open and a long category menu scrolled.
class MenuPictures : public ControlPictures {
 protected:
  // Has to be called at the start of each test, since snap and category are null until then.
  void build() {
    open(535, 394, true);
    // Adds a menu to the frame and returns it, so that a test can open it later. Entries go in
    // before setCurrent(), whose index counts from 0.
    auto menu = [&](CRect r, int tag, std::initializer_list<const char*> entries, int current) {
      auto* m = new ChoiceMenu(r, &listener, tag, back);
      // The menu paints its own piece of the background, so the offset into that picture equals
      // the menu's place in the window.
      m->setBackOffset(CPoint(r.left, r.top));
      m->setFont(kNormalFontVerySmall);
      for (const char* e : entries) m->addEntry(e);
      m->setCurrent(current);
      frame->addView(m);
      return m;
    };
    // The separator counts as an entry, so index 4 is "1/4".
    snap = menu(CRect(196, 274, 229, 291), 13,
                {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"}, 4);
    menu(CRect(127, 85, 161, 102), 8, {"low", "high", "band", "notch"}, 2);
    menu(CRect(127, 121, 161, 138), 9, {"12db", "24db"}, 1);
    category = new ChoiceMenu(CRect(23, 326, 227, 342), &listener, 430, back);
    category->setFont(kNormalFontBig);
    category->showText(false);
    // 25 categories are more than a window 394 pixels high can list, and 64 entries do the same
    // for a submenu, so both levels need their scroll arrows.
    for (int c = 0; c < 25; ++c) {
      // A submenu is shown by its parent, so it needs neither a rectangle nor a listener of its
      // own. The parent holds it once it is added, and forget() gives up the reference made here.
      auto* sub = new COptionMenu(CRect(), nullptr, 430 + c, nullptr, nullptr, kCheckStyle);
      for (int s = 0; s < 64; ++s) sub->addEntry(("Sub " + std::to_string(s + 1)).c_str());
      category->addEntry(sub, ("Category " + std::to_string(c + 1)).c_str());
      sub->forget();
    }
    frame->addView(category);
    editor->idle();
  }
  ChoiceMenu* snap = nullptr;
  ChoiceMenu* category = nullptr;
};

TEST_F(MenuPictures, Closed) {
  build();
  save("choice-menus.png");
}

TEST_F(MenuPictures, SnapPopupOpen) {
  build();
  // This point is inside the snap menu, 196..229 by 274..291.
  window->click(CPoint(210, 282), kLButton);
  editor->idle();
  ASSERT_TRUE(snap->isPopupOpen());
  // Level 0 is the menu itself and row 5 is "1/8". Moving there without a button highlights a row
  // other than the current one, so the picture shows both marks.
  CRect r = snap->getPopupEntryRect(0, 5);
  window->move(CPoint(r.left + 5, r.top + 5), 0);
  save("choice-menu-popup.png");
  snap->cancelPopup();
}

TEST_F(MenuPictures, CategoryMenuScrolledWithASubmenu) {
  build();
  window->click(CPoint(100, 334), kLButton);
  editor->idle();
  // The rectangle of the down arrow is empty when all rows fit, so this also makes sure there is
  // an arrow to click.
  ASSERT_FALSE(category->getPopupScrollRect(0, true).isEmpty()) << "25 rows do not fit";
  CRect down = category->getPopupScrollRect(0, true);
  window->click(CPoint(down.left + 5, down.top + 5), kLButton);
  editor->idle();
  // Row 17 is "Category 18". It has to be in view after the scrolling, and resting the mouse on it
  // opens its submenu, which is level 1 below.
  CRect row = category->getPopupEntryRect(0, 17);
  ASSERT_FALSE(row.isEmpty());
  window->move(CPoint(row.left + 10, row.top + 5), 0);
  editor->idle();
  CRect subDown = category->getPopupScrollRect(1, true);
  window->move(CPoint(subDown.left + 5, subDown.top + 5), 0);
  window->click(CPoint(subDown.left + 5, subDown.top + 5), kLButton);
  editor->idle();
  CRect entry = category->getPopupEntryRect(1, 30);
  // An entry scrolled out of view has an empty rectangle; then the mouse stays on the arrow and
  // the picture is taken without a highlighted entry.
  if (!entry.isEmpty()) window->move(CPoint(entry.left + 10, entry.top + 5), 0);
  save("category-menu-scrolling.png");
  category->cancelPopup();
}

// Answers pad 0 whenever a fader asks which pad is current.
struct NoPad : CurrentPadSource {
  int currentPad() const override { return 0; }
};

TEST_F(ControlPictures, Faders) {
  open(535, 394, true);
  CBitmap* handle = new CBitmap(141);
  NoPad pad;
  const int xs[] = {21, 50, 79, 175, 204};
  const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  FaderControl* last = nullptr;
  // Each fader gets its own position as the offset into the background, so the picture behind it
  // continues without a seam. The values run from 0 to 1 in quarters.
  for (int i = 0; i < 5; ++i) {
    auto* f = new FaderControl(CRect(xs[i], 82, xs[i] + 24, 167), &listener, 2, handle, back,
                               CPoint(xs[i], 82), &pad);
    f->setValue(values[i]);
    frame->addView(f);
    last = f;
  }
  handle->forget();
  editor->idle();
  // The last one held by the mouse: its pressed handle.
  window->press(CPoint(216, 97), kLButton);
  editor->idle();
  // The point (216, 97) lies in the last fader, 204..228 by 82..167. The button is held until the
  // picture is saved, because releasing it would bring back the normal handle.
  ASSERT_TRUE(last->isPressed());
  save("faders.png");
  window->release(CPoint(216, 97), 0);
}

TEST_F(ControlPictures, AboutPicture) {
  open(535, 394, true);
  CBitmap* about = new CBitmap(148);
  // The first rectangle is the area to click, the second the place of the opened picture, 397 x
  // 322 at (69, 26). The click at (30, 30) falls in the first.
  auto* splash = new AboutSplash(CRect(18, 15, 175, 59), &listener, 362, about,
                                 CRect(69, 26, 69 + 397, 26 + 322));
  about->forget();
  splash->setTextLine(1, "Version 1.0", 330, 300, 10, kWhiteCColor, true);
  frame->addView(splash);
  window->click(CPoint(30, 30), kLButton);
  save("about-splash.png");
}

// Two lists, categories on the left and samples on the right, below the pad keyboard that their
// rows are dragged to.
class ListPictures : public ControlPictures {
 protected:
  void build() {
    open(535, 579, true);
    constexpr CColor highlight{87, 87, 89, 0}, second{126, 124, 124, 0};
    // Shared by the drag sources of both lists. This reference is kept until TearDown.
    drag = new CBitmap(142);
    layout = std::make_unique<KeyboardLayout>(frame, &listener, &drops);
    content =
        new BrowserList(CRect(53, 431, 157, 541), &listener, 375, 6, 1, back, highlight, second);
    content->setFont(kNormalFont, 12);
    // The bar begins at x 157, exactly where the list ends.
    content->setScrollBar(
        new ListScrollBar(CRect(157, 431, 171, 541), nullptr, 0, highlight, second));
    // The list holds the scroll bar after setScrollBar(), so the creator's reference is given up
    // through the getter. The drag sources are handled the same way.
    content->getScrollBar()->forget();
    // This area spans the keyboard as well as both lists, so a drag can travel from a row up to a
    // key inside it.
    content->setDragSource(new ListDragSource(CRect(53, 370, 481, 542), drag));
    content->getDragSource()->forget();
    const char* names[] = {"Ambience", "Bass", "Beats", "Brass",   "Guitars", "Keys",
                           "Loops",    "Pads", "Perc",  "Strings", "Vocals",  "Winds"};
    for (int i = 0; i < 12; ++i) content->addRow(names[i], i, BrowserList::kCategoryMark);
    content->setSelection(2);
    // Follows the adding of the rows, because the bar depends on how many there are.
    content->updateScrollBar();
    samples =
        new BrowserList(CRect(180, 431, 481, 541), &listener, 376, 8, 3, back, highlight, second);
    samples->setFont(kNormalFont, 10);
    CBitmap* marks = new CBitmap(144);
    samples->setMarkPicture(marks);
    marks->forget();
    samples->setDragSource(new ListDragSource(CRect(53, 370, 481, 542), drag));
    samples->getDragSource()->forget();
    for (int i = 0; i < 20; ++i)
      samples->addRow(("Beat " + std::to_string(i + 1) + " 120").c_str(), i,
                      i == 4 ? BrowserList::kPlayingMark : BrowserList::kSampleMark);
    samples->setSelection(7);
    frame->addView(content);
    frame->addView(samples);
    editor->idle();
  }
  // The base closes the editor first, so the lists are done with the drag picture before its last
  // reference goes. It is null if build() did not run.
  void TearDown() override {
    ControlPictures::TearDown();
    if (drag) drag->forget();
  }
  CBitmap* drag = nullptr;
  BrowserList* content = nullptr;
  BrowserList* samples = nullptr;
  std::unique_ptr<KeyboardLayout> layout;
};

TEST_F(ListPictures, Lists) {
  build();
  save("browser-lists.png");
}

TEST_F(ListPictures, SampleDraggedOverAKey) {
  build();
  window->press(CPoint(290, 450), kLButton);
  // Black keys end at y 392, so y 398 is on a white key, the one from x 298 to 318.
  window->move(CPoint(301, 398), kLButton);
  editor->idle();
  ASSERT_TRUE(samples->getDragSource()->accepting());
  save("browser-drag-accepted.png");
  window->release(CPoint(301, 398), 0);
}

TEST_F(ListPictures, CategoryDraggedOverAKey) {
  build();
  window->press(CPoint(80, 440), kLButton);
  window->move(CPoint(301, 398), kLButton);
  editor->idle();
  // The drag ends on the same key as in the sample test, so the refusal comes from the kind of
  // row: a category cannot be assigned to a pad.
  ASSERT_FALSE(content->getDragSource()->accepting());
  save("browser-drag-refused.png");
  window->release(CPoint(301, 398), 0);
}

TEST_F(ControlPictures, LoopDisplay) {
  open(3 * 290 + 10, 2 * 310 + 10, false);
  struct State {
    const char* name;
    bool wave;
    float start, end;
    float quantize;  // the snap menu's fraction
    float bars;
    float play;
    bool reverse;
  };
  // A play position of -1 means not playing. The last state snaps to 1/32 on one bar, which takes
  // the face with 32 ticks.
  const State states[] = {
      {"no sample: empty ring", false, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, false},
      {"waveform, loop 0.125 .. 0.625", true, 0.125f, 0.625f, 0.0f, 1.0f, -1.0f, false},
      {"end before start: loop over 12", true, 0.75f, 0.25f, 0.0f, 1.0f, -1.0f, false},
      {"snap 1/4 on 2 bars: 8 ticks", true, 0.25f, 0.75f, 3.0f / 6, 2.0f, -1.0f, false},
      {"playing at 0.4, forward", true, 0.0f, 1.0f, 0.0f, 1.0f, 0.4f, false},
      {"playing at 0.4, reverse", true, 0.0f, 1.0f, 6.0f / 6, 1.0f, 0.4f, true},
  };
  std::vector<std::int16_t> wave(44100);
  for (std::size_t i = 0; i < wave.size(); ++i) {
    // 5512.5 is an eighth of 44100, so the ring shows eight beats, each fading from full level to
    // exp(-6), about 0.0025. The peak of 30000 fits into 16 bits.
    double beat = std::fmod(static_cast<double>(i), 5512.5) / 5512.5;
    wave[i] = static_cast<std::int16_t>(30000 * std::exp(-6 * beat) * std::sin(i * 0.05));
  }
  std::array<CBitmap*, 6> faces{};
  for (int n = 0; n < 6; ++n) faces[n] = new CBitmap(139 - n);
  CBitmap* start = new CBitmap(128);
  CBitmap* end = new CBitmap(129);
  for (int i = 0; i < 6; ++i) {
    const State& s = states[i];
    // Three columns and two rows: state 4 is in column 1 of row 1, at (300, 320).
    int x = 10 + 290 * (i % 3), y = 10 + 310 * (i / 3);
    auto* d = new LoopDisplay(CRect(x, y, x + 280, y + 280), &listener, 370, faces, start, end);
    if (s.wave) d->setWaveform(wave.data(), nullptr, static_cast<int>(wave.size()));
    d->setBars(s.bars);
    d->setSnapFromQuantize(s.quantize);
    d->setStart(s.start);
    d->setEnd(s.end);
    d->setReverse(s.reverse);
    d->setPlayPosition(s.play);
    frame->addView(d);
    caption(x, y + 284, s.name);
  }
  // The six displays share these pictures, so the references are given up after the last display
  // is built.
  for (CBitmap* b : faces) b->forget();
  start->forget();
  end->forget();
  save("loop-display.png");
}

}  // namespace
}  // namespace korval
