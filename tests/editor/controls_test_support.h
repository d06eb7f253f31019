// Shared pieces of the editor controls' tests: a headless editor window of
// the editor's size over its background picture, a listener that records
// every report, the pad keyboard laid out as the editor lays it out, and a
// check that a rectangle shows a given text and no other.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "editor/controls/controls.h"
#include "host/gui/bitmap.h"
#include "host/gui/headless_window.h"
#include "host/gui_test_support.h"

namespace korval::testing {

struct Report {
  CControl* control;
  std::int32_t tag;
  float value;
};

struct RecordingListener : CControlListener {
  std::vector<Report> reports;
  void valueChanged(CDrawContext*, CControl* c) override {
    reports.push_back({c, c->getTag(), c->getValue()});
  }
};

// The editor's side of rows dropped on the keyboard, recorded.
struct RecordingDrops : KeyboardDropTarget {
  int category = 3;
  int samples = 5;
  std::vector<std::array<int, 4>> fromLibrary;
  std::vector<std::array<int, 2>> fromPreview;
  int chosenCategory() const override { return category; }
  int sampleCount(int, int) const override { return samples; }
  void assignPadFromLibrary(int note, int c, int s, int sample) override {
    fromLibrary.push_back({note, c, s, sample});
  }
  void assignPadFromPreview(int note, int source) override {
    fromPreview.push_back({note, source});
  }
};

class EditorWindow : public ::testing::Test {
 protected:
  static constexpr int kWidth = 535;
  static constexpr int kHeight = 579;
  void SetUp() override {
    RecordingHost::calls.clear();
    editor = new TestEditor(&effect, kWidth, kHeight);
    ASSERT_TRUE(editor->open(nullptr));
    frame = editor->getFrame();
    window = frame->headless();
    back = new CBitmap(132);
    frame->setBackground(back);
    editor->idle();
  }
  void TearDown() override {
    editor->close();
    back->forget();
    AEffGUIEditor::setTickSource(nullptr);
  }
  void idle() { editor->idle(); }
  std::uint32_t at(int x, int y) const { return rgbOf(frame->pixel(x, y)); }
  std::uint32_t at(const CPoint& p) const { return at(p.x, p.y); }
  static std::uint32_t pictureAt(CBitmap* b, int x, int y) {
    return rgbOf(b->pixels().pixel(x, y));
  }

  TestEffect effect;
  TestEditor* editor = nullptr;
  CFrame* frame = nullptr;
  HeadlessWindow* window = nullptr;
  CBitmap* back = nullptr;
  RecordingListener listener;
};

// How the editor builds the keyboard: key k (0..23) is note 60 + k, white
// keys 20 x 36 from x 198, black keys 14 x 20; black keys are registered
// first so that they win where they overlap the white ones.
struct KeyboardLayout {
  PadKeyboard* keyboard = nullptr;
  std::array<KeyButton*, 24> keys{};
  static bool isBlack(int k) {
    int n = k % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
  }
  static int whiteOffset(int k) {
    if (k == 0) return 60;
    switch (k % 12) {
      case 0:
      case 5:
        return 0;
      case 4:
      case 11:
        return 40;
      default:
        return 20;
    }
  }
  // `dx`, `dy` move the whole keyboard from its place in the editor.
  KeyboardLayout(CFrame* frame, CControlListener* listener, KeyboardDropTarget* drops, int dx = 0,
                 int dy = 0) {
    CBitmap* white = new CBitmap(130);
    CBitmap* black = new CBitmap(131);
    keyboard = new PadKeyboard(CRect(198 + dx, 372 + dy, 478 + dx, 408 + dy), listener, 381, drops);
    static constexpr int kBlackX[] = {210, 230, 270, 290, 310, 350, 370, 410, 430, 450};
    int whites = 0, blacks = 0;
    for (int k = 0; k < 24; ++k) {
      CRect r;
      if (isBlack(k)) {
        int x = kBlackX[blacks++];
        r = CRect(x + dx, 372 + dy, x + dx + 14, 392 + dy);
      } else {
        int x = 198 + 20 * whites++;
        r = CRect(x + dx, 372 + dy, x + dx + 20, 408 + dy);
      }
      keys[k] = new KeyButton(r, listener, kFirstKeyTag + k, isBlack(k) ? black : white);
      if (!isBlack(k)) keys[k]->setPictureOffsetX(whiteOffset(k));
    }
    white->forget();
    black->forget();
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < 24; ++k)
        if (isBlack(k) == (pass == 0)) keyboard->addKey(keys[k]);
    KeyButton* previous = nullptr;
    for (int k = 0; k < 24; ++k) {
      if (isBlack(k)) continue;
      KeyButton* next = nullptr;
      for (int j = k + 1; j < 24 && !next; ++j)
        if (!isBlack(j)) next = keys[j];
      keys[k]->setWhiteNeighbours(previous, next);
      if (k > 0 && isBlack(k - 1)) keys[k]->setLeftBlackNeighbour(keys[k - 1]);
      if (k < 23 && isBlack(k + 1)) keys[k]->setRightBlackNeighbour(keys[k + 1]);
      previous = keys[k];
    }
    frame->addView(keyboard);
    for (KeyButton* key : keys) frame->addView(key);
  }
};

// How many pixels of `rect` differ between the frame and a picture of the
// frame's size that `paint` draws (clipped to `rect`): how a test says
// "this text, in this font and colour, over this picture, and nothing
// else".
template <class Paint>
int pixelsDifferentFrom(CFrame* frame, const CRect& rect, Paint paint) {
  COffscreenContext expected(frame, frame->getWidth(), frame->getHeight());
  expected.setClipRect(rect);
  paint(expected);
  ImageView want = expected.pixels(), shown = frame->picture();
  int differ = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      differ += rgbOf(want.pixel(x, y)) != rgbOf(shown.pixel(x, y));
  return differ;
}

}  // namespace korval::testing
