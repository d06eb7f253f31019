// The pad keyboard in a headless window, laid out as the editor lays it
// out: velocities from the press height, drags across the keys, the key
// pictures, and browser rows dropped on it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/controls_test_support.h"

namespace korval {
namespace {

using test::EditorWindow;
using test::KeyboardLayout;

using Drops = test::RecordingDrops;

// Clicks, drags and drops on a 24-key pad keyboard, and checks the reports sent to the listener,
// the assignments recorded by `drops` and the key pictures. Mouse tests go through the simulated
// window, while the drop tests hand a DragMessage straight to the keyboard's `notify`, without a
// real drag. A key reports its velocity when pressed and 0 when let go, so the order of reports
// tells which note sounds. Key n belongs to pad 60 + n.
class Keyboard : public EditorWindow {
 protected:
  void SetUp() override {
    EditorWindow::SetUp();
    layout = std::make_unique<KeyboardLayout>(frame, &listener, &drops);
    idle();
  }
  // Declared before `layout`, which is given its address: members are destroyed in reverse order,
  // so `drops` outlives the layout.
  Drops drops;
  std::unique_ptr<KeyboardLayout> layout;
};

struct VelocityCase {
  const char* name;
  CPoint where;
  int key;         // -1 = none
  // Rows below the key's top at y 372, divided by its height: 36 for a white key, 20 for a black
  // one. A press at y 400 on a white key gives 28 / 36, and the bottom row stays just short of 1.
  float velocity;  // as reported
};

TEST_F(Keyboard, VelocityComesFromTheRowOfThePress) {
  const VelocityCase cases[] = {
      {"white key, top row: a release", {200, 372}, 0, 0.0f},
      {"white key, bottom row", {200, 407}, 0, 35.0f / 36.0f},
      {"white key below its black neighbour", {212, 400}, 0, 28.0f / 36.0f},
      {"black key, top row", {215, 372}, 1, 0.0f},
      {"black key, bottom row", {215, 391}, 1, 19.0f / 20.0f},
      {"black key wins over the white", {224, 380}, 1, 8.0f / 20.0f},
      {"last white key", {477, 400}, 23, 28.0f / 36.0f},
  };
  for (const VelocityCase& c : cases) {
    SCOPED_TRACE(c.name);
    listener.reports.clear();
    window->click(c.where, kLButton);
    idle();
    if (c.key < 0) {
      EXPECT_TRUE(listener.reports.empty());
      continue;
    }
    // Holds for the top row too, where the press itself already reports 0.
    ASSERT_EQ(listener.reports.size(), 2u) << "a press and its release";
    EXPECT_EQ(listener.reports[0].tag, kFirstKeyTag + c.key);
    EXPECT_FLOAT_EQ(listener.reports[0].value, c.velocity);
    EXPECT_EQ(listener.reports[1].value, 0.0f) << "the release reports 0";
    EXPECT_EQ(layout->keys[c.key]->getValue(), 0.0f);
  }
}

TEST_F(Keyboard, ADragAcrossTheKeysReleasesEachBeforeTheNextSounds) {
  // From C over C sharp, D, D sharp to E along the bottom of the black keys
  // and then the white row; outside the keyboard nothing changes.
  window->drag(CPoint(204, 385),
               {CPoint(214, 385), CPoint(224, 385), CPoint(228, 400), CPoint(234, 385),
                CPoint(234, 300), CPoint(250, 400)},
               kLButton);
  idle();
  std::vector<std::pair<int, bool>> seen;
  // Only the order matters here, so each report is reduced to its key and whether it sounds.
  for (const auto& r : listener.reports) seen.push_back({r.tag - kFirstKeyTag, r.value > 0});
  const std::vector<std::pair<int, bool>> expected = {{0, true}, {0, false}, {1, true}, {1, false},
                                                      {2, true}, {2, false}, {3, true}, {3, false},
                                                      {4, true}, {4, false}};
  EXPECT_EQ(seen, expected);
  for (KeyButton* k : layout->keys) EXPECT_EQ(k->getValue(), 0.0f) << k->getTag();
}

TEST_F(Keyboard, AHeldKeyIsLetGoWhenTheWindowCloses) {
  window->press(CPoint(300, 400), kLButton);
  idle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_GT(listener.reports[0].value, 0.0f);
  // With no release sent, closing has to produce the missing 0 itself.
  editor->close();
  ASSERT_EQ(listener.reports.size(), 2u) << "no note is left hanging";
  EXPECT_EQ(listener.reports[1].value, 0.0f);
  ASSERT_TRUE(editor->open(nullptr));
  frame = editor->getFrame();
}

struct PictureCase {
  const char* name;
  int state;
  bool down;
  bool previousDown;
  // Normally 72 x state, plus 36 when down. A loaded key beside a down key moves one row further,
  // to 144. The same step for a selected key would start at 216, so it keeps row 180.
  int row;  // source y in the white-key picture
};

TEST_F(Keyboard, KeysDrawTheRowOfTheirStateAndNeverPastThePicture) {
  // Key 2 (D) and its previous white neighbour, key 0 (C).
  const PictureCase cases[] = {
      {"empty, up", 0, false, false, 0},
      {"empty, down", 0, true, false, 36},
      {"loaded, up", 1, false, false, 72},
      {"loaded, down", 1, true, false, 108},
      {"selected, up", 2, false, false, 144},
      {"selected, down", 2, true, false, 180},
      {"loaded, down beside a down key", 1, true, true, 144},
      {"selected, down beside a down key: its own row", 2, true, true, 180},
  };
  CBitmap* white = new CBitmap(130);
  KeyButton* key = layout->keys[2];
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    key->setState(c.state);
    key->setValue(c.down ? 0.5f : 0.0f);
    layout->keys[0]->setValue(c.previousDown ? 0.5f : 0.0f);
    // The picture of this key also depends on its neighbour's value, so both are marked for
    // redrawing before the pixel is read.
    key->setDirty();
    layout->keys[0]->setDirty();
    idle();
    EXPECT_EQ(key->sourceY(), c.row);
    // A key is 36 rows high, so the whole source strip has to fit in the picture, not just its
    // first row.
    EXPECT_LE(key->sourceY() + 36, white->getHeight());
    // The bottom middle of the key, where no black key lies, shows it.
    EXPECT_EQ(at(228, 404), pictureAt(white, 20 + 10, c.row + 32));
  }
  white->forget();
}

struct OverCase {
  int type;
  bool accepted;
};

TEST_F(Keyboard, TakesEveryDraggedRowButACategory) {
  for (OverCase c : {OverCase{0, false}, OverCase{1, true}, OverCase{2, true}, OverCase{3, true}}) {
    DragMessage m;
    m.kind = kDragOver;
    m.type = c.type;
    // The return value says that the message was a drag message; whether the row is welcome comes
    // back in `accept`. A refused category therefore still returns 1.
    EXPECT_EQ(layout->keyboard->notify(nullptr, &m), 1);
    EXPECT_EQ(m.accept != 0, c.accepted) << "type " << c.type;
  }
  // Only an int lies behind this pointer, so reading further DragMessage fields would run past it.
  int notDrag = 7;
  EXPECT_EQ(layout->keyboard->notify(nullptr, &notDrag), 0) << "other messages are not read";
}

TEST_F(Keyboard, ASampleDroppedOnAKeyLoadsThatKeyFromItsPreviewPad) {
  std::int32_t row = 5;
  DragMessage m;
  m.kind = kDragDrop;
  m.type = 2;
  m.item = &row;
  m.dropX = 301;  // key 9 (A)
  m.dropY = 400;
  layout->keyboard->notify(nullptr, &m);
  ASSERT_EQ(drops.fromPreview.size(), 1u);
  // Pad 60 + 9 = 69 takes preview row 5, the number `item` points to.
  EXPECT_EQ(drops.fromPreview[0], (std::array<int, 2>{69, 5}));
  EXPECT_EQ(layout->keys[9]->getState(), KeyButton::kLoaded);
  // Off the keys nothing happens.
  m.dropX = 100;
  // Same message, now left of the first key: the count must stay at one.
  layout->keyboard->notify(nullptr, &m);
  EXPECT_EQ(drops.fromPreview.size(), 1u);
}

TEST_F(Keyboard, ASubcategoryDroppedFillsTheKeysFromTheFirstAndNoFurtherThanTheLast) {
  struct Case {
    int samples;
    int assigned;
  };
  // Fewer samples than keys, more than the 24 keys, and none. With 30 samples the last six are
  // left out.
  for (Case c : {Case{5, 5}, Case{30, 24}, Case{0, 0}}) {
    drops.fromLibrary.clear();
    drops.samples = c.samples;
    std::int32_t subcategory = 2;
    DragMessage m;
    m.kind = kDragDrop;
    m.type = 1;
    // No drop position is set: a subcategory fills from the first key wherever it lands.
    m.item = &subcategory;
    layout->keyboard->notify(nullptr, &m);
    // Stops the test on a wrong count, so the loop below cannot index past the recorded drops.
    ASSERT_EQ(static_cast<int>(drops.fromLibrary.size()), c.assigned) << c.samples;
    for (int i = 0; i < c.assigned; ++i) {
      // In order: pad, category, subcategory, sample. The message carries only the subcategory, so
      // category 3 comes from elsewhere.
      EXPECT_EQ(drops.fromLibrary[i], (std::array<int, 4>{60 + i, 3, 2, i}));
      EXPECT_EQ(layout->keys[i]->getState(), KeyButton::kLoaded);
    }
  }
}

}  // namespace
}  // namespace korval
