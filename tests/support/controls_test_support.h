// Shared pieces of the editor controls' tests: a headless editor window of
// the editor's size over its background picture, a listener that records
// every report, the pad keyboard laid out as the editor lays it out, and a
// check that a rectangle shows a given text and no other.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "editor/controls/controls.h"
#include "editor/editor_layout.h"
#include "host/gui/bitmap.h"
#include "host/gui/headless_window.h"
#include "tests/support/gui_test_support.h"

namespace korval::test {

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

// The keyboard as the editor builds it from its layout table: key k
// (0..23) is note 60 + k, white keys 20 x 36 from x 198, black keys
// 14 x 20.
struct KeyboardLayout {
  PadKeyboard* keyboard = nullptr;
  std::array<KeyButton*, 24> keys{};
  // `dx`, `dy` move the whole keyboard from its place in the editor.
  KeyboardLayout(CFrame* frame, CControlListener* listener, KeyboardDropTarget* drops, int dx = 0,
                 int dy = 0) {
    CBitmap* white = new CBitmap(layout::kWhiteKeysPicture);
    CBitmap* black = new CBitmap(layout::kBlackKeysPicture);
    auto moved = [dx, dy](const layout::Box& b) {
      return CRect(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy);
    };
    keyboard = new PadKeyboard(moved(layout::place("keyboard").box), listener, layout::kKeyboardTag,
                               drops);
    for (int k = 0; k < 24; ++k) {
      keys[k] = new KeyButton(moved(layout::keyBox(k)), listener, kFirstKeyTag + k,
                              layout::isBlackKey(k) ? black : white);
      if (!layout::isBlackKey(k)) keys[k]->setPictureOffsetX(layout::whiteKeyShape(k));
    }
    white->forget();
    black->forget();
    keyboard->addKeys(keys.data(), 24, layout::isBlackKey);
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

}  // namespace korval::test
