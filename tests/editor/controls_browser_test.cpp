// The browser lists, their scroll bar and row dragging onto the pad
// keyboard, in a headless window of the editor's size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/controls_test_support.h"

namespace korval {
namespace {

using test::EditorWindow;
using test::KeyboardLayout;
using test::pixelsDifferentFrom;
using test::RecordingDrops;

constexpr CColor kHighlight{87, 87, 89, 0};
constexpr CColor kSecond{126, 124, 124, 0};

struct ClickLog : CControlListener {
  std::vector<int> clicks;
  void valueChanged(CDrawContext*, CControl* c) override {
    if (auto* list = dynamic_cast<BrowserList*>(c)) clicks.push_back(list->getClickType());
  }
};

class Browser : public EditorWindow {
 protected:
  void SetUp() override {
    EditorWindow::SetUp();
    dragPicture = new CBitmap(142);
    content = new BrowserList(CRect(53, 431, 157, 541), &log, 375, 6, 1, back, kHighlight, kSecond);
    content->setFont(kNormalFont, 12);
    content->setScrollBar(
        new ListScrollBar(CRect(157, 431, 171, 541), nullptr, 0, kHighlight, kSecond));
    content->getScrollBar()->forget();
    content->setDragSource(new ListDragSource(CRect(53, 370, 481, 542), dragPicture));
    content->getDragSource()->forget();
    for (int i = 0; i < 20; ++i) content->addRow(("category " + std::to_string(i)).c_str(), i, 0);
    content->updateScrollBar();
    samples =
        new BrowserList(CRect(180, 431, 481, 541), &log, 376, 8, 3, back, kHighlight, kSecond);
    samples->setFont(kNormalFont, 10);
    CBitmap* marks = new CBitmap(144);
    samples->setMarkPicture(marks);
    marks->forget();
    samples->setDragSource(new ListDragSource(CRect(53, 370, 481, 542), dragPicture));
    samples->getDragSource()->forget();
    for (int i = 0; i < 10; ++i) samples->addRow(("sample " + std::to_string(i)).c_str(), i, 2);
    layout = std::make_unique<KeyboardLayout>(frame, &listener, &drops);
    frame->addView(content);
    frame->addView(samples);
    idle();
  }
  void TearDown() override {
    EditorWindow::TearDown();
    dragPicture->forget();
  }
  // The drag image's frame (0 green, 1 red) shows at `p`.
  bool imageShows(const CPoint& p, int frame) const {
    return at(p) == pictureAt(dragPicture, 7, 7 + 15 * frame);
  }

  CBitmap* dragPicture = nullptr;
  BrowserList* content = nullptr;
  BrowserList* samples = nullptr;
  ClickLog log;
  RecordingDrops drops;
  std::unique_ptr<KeyboardLayout> layout;
};

TEST_F(Browser, TheWheelStopsWhenTheLastItemIsInTheLastRow) {
  for (int i = 0; i < 30; ++i) window->wheel(CPoint(100, 450), -1);
  idle();
  EXPECT_EQ(content->getScroll(), 20 - 6);
  EXPECT_EQ(content->getScrollBar()->getValue(), 14.0f) << "the scroll bar follows";
  window->wheel(CPoint(100, 450), 1);
  idle();
  EXPECT_EQ(content->getScroll(), 13);
  for (int i = 0; i < 30; ++i) window->wheel(CPoint(100, 450), 1);
  idle();
  EXPECT_EQ(content->getScroll(), 0);
  // Three columns scroll by a row of three.
  for (int i = 0; i < 5; ++i) window->wheel(CPoint(300, 450), -1);
  idle();
  EXPECT_EQ(samples->getScroll(), 0) << "ten samples fit in 8 x 3 cells";
}

TEST_F(Browser, APageClickMovesOnePageHoweverLongTheButtonIsHeld) {
  ListScrollBar* bar = content->getScrollBar();
  CRect thumb = bar->thumbRect();
  EXPECT_EQ(thumb, CRect(159, 433, 169, 464));
  window->press(CPoint(164, 520), kLButton);
  for (int i = 0; i < 20; ++i) window->move(CPoint(164, 520 + i % 3), kLButton);
  idle();
  idle();
  EXPECT_EQ(bar->getValue(), 6.0f);
  window->release(CPoint(164, 520), 0);
  idle();
  EXPECT_EQ(bar->getValue(), 6.0f);
  EXPECT_EQ(content->getScroll(), 6) << "the list follows its bar";
  // Two more pages reach the end and stop there; one up goes back a page.
  window->click(CPoint(164, 535), kLButton);
  window->click(CPoint(164, 535), kLButton);
  idle();
  EXPECT_EQ(bar->getValue(), 14.0f);
  window->click(CPoint(164, 434), kLButton);
  idle();
  EXPECT_EQ(bar->getValue(), 8.0f);
  // Dragging the thumb: 5.3 pixels a line.
  thumb = bar->thumbRect();
  window->drag(CPoint(164, thumb.top + 2), {CPoint(164, thumb.top + 2 - 27)}, kLButton);
  idle();
  EXPECT_NEAR(bar->getValue(), 3.0f, 0.2f);
  // A bar with nothing to scroll draws its track only and stays at 0.
  bar->setTotal(0);
  window->click(CPoint(164, 520), kLButton);
  idle();
  EXPECT_EQ(bar->getValue(), 0.0f);
  EXPECT_TRUE(bar->thumbRect().isEmpty());
}

TEST_F(Browser, ClicksReportTheirTypes) {
  AEffGUIEditor::setTickSource([] { return 1000u; });
  // A single click on a name, then on a play mark, then nowhere.
  window->click(CPoint(200, 436), kLButton);
  idle();
  EXPECT_EQ(log.clicks, (std::vector<int>{BrowserList::kClick}));
  EXPECT_EQ(samples->getSelection(), 0);
  log.clicks.clear();
  // The same list again within the double-click time.
  window->click(CPoint(284, 438), kLButton);  // row 0, column 1: its play mark
  idle();
  EXPECT_EQ(log.clicks, (std::vector<int>{BrowserList::kClick, BrowserList::kMarkClick,
                                          BrowserList::kDoubleClick, BrowserList::kMarkReleased}));
  EXPECT_EQ(samples->getSelection(), 1);
  log.clicks.clear();
  AEffGUIEditor::setTickSource([] { return 5000u; });
  // Past the last item (item 10 is cell row 3, column 1) and below the
  // last full row: nothing.
  window->click(CPoint(300, 431 + 3 * 13 + 5), kLButton);
  window->click(CPoint(200, 540), kLButton);
  idle();
  EXPECT_TRUE(log.clicks.empty());
}

TEST_F(Browser, ListsDrawTheirRowsWithTheSelectionInYellow) {
  content->setSelection(1);
  idle();
  const CRect r = content->getViewSize();
  auto rows = [&](const char* second) {
    return [&, second](CDrawContext& c) {
      back->draw(&c, r, CPoint(r.left, r.top));
      c.setFont(kNormalFont, 12);
      for (int i = 0; i < 6; ++i) {
        CRect cell(r.left, r.top + 18 * i, r.right, r.top + 18 * (i + 1));
        if (i == 1) {
          c.setFillColor(kHighlight);
          c.fillRect(cell);
        }
        cell.left += 1;
        c.setFontColor(i == 1 ? kYellowCColor : kWhiteCColor);
        std::string name = i == 1 && second ? second : "category " + std::to_string(i);
        c.drawString(name.c_str(), cell, false, kLeftText);
      }
    };
  };
  EXPECT_EQ(pixelsDifferentFrom(frame, r, rows(nullptr)), 0);
  EXPECT_GT(pixelsDifferentFrom(frame, r, rows("category 7")), 0) << "the wrong text fails";
}

TEST_F(Browser, ASampleRowDraggedOntoAKeyShowsGreenThereRedElsewhereAndAssigns) {
  const CPoint overKey(301, 400);                  // key 9
  const CPoint elsewhere(100, 480);                // the content list
  window->press(CPoint(230, 437 + 13), kLButton);  // row 1, column 0: sample 3
  window->move(CPoint(232, 452), kLButton);        // not yet past 3 pixels
  idle();
  EXPECT_FALSE(samples->getDragSource()->isDragging());
  std::uint32_t before = at(overKey);
  window->move(overKey, kLButton);
  idle();
  ASSERT_TRUE(samples->getDragSource()->isDragging());
  EXPECT_TRUE(samples->getDragSource()->accepting());
  EXPECT_TRUE(imageShows(overKey, 0)) << "green over a key";
  window->move(elsewhere, kLButton);
  idle();
  EXPECT_TRUE(imageShows(elsewhere, 1)) << "red elsewhere";
  EXPECT_EQ(at(overKey), before) << "the saved picture is back where the image was";
  window->move(overKey, kLButton);
  window->release(overKey, 0);
  idle();
  EXPECT_EQ(at(overKey), before) << "the image is gone";
  ASSERT_EQ(drops.fromPreview.size(), 1u);
  EXPECT_EQ(drops.fromPreview[0], (std::array<int, 2>{69, 3}));
  EXPECT_EQ(layout->keys[9]->getState(), KeyButton::kLoaded);
}

TEST_F(Browser, ACategoryRowIsNeverTakenAndAReleaseWithAnotherButtonDropsNothing) {
  const CPoint overKey(301, 400);
  window->press(CPoint(80, 440), kLButton);
  window->move(overKey, kLButton);
  idle();
  EXPECT_TRUE(imageShows(overKey, 1)) << "red even over a key";
  window->release(overKey, 0);
  idle();
  EXPECT_TRUE(drops.fromLibrary.empty());
  EXPECT_TRUE(drops.fromPreview.empty());
  // A sample row released while the right button is still down.
  window->press(CPoint(230, 437), kLButton);
  window->move(overKey, kLButton);
  window->press(overKey, kLButton | kRButton);
  window->release(overKey, kRButton);
  window->release(overKey, 0);
  idle();
  EXPECT_TRUE(drops.fromPreview.empty());
}

// Under AddressSanitizer: a list taken away or a window closed in the
// middle of a drag leaves nothing behind that is used later.
TEST_F(Browser, LifetimeOfADragCutShort) {
  window->press(CPoint(230, 437), kLButton);
  window->move(CPoint(301, 400), kLButton);
  idle();
  ASSERT_TRUE(samples->getDragSource()->isDragging());
  frame->removeView(samples, true);
  window->move(CPoint(305, 400), kLButton);
  window->release(CPoint(305, 400), 0);
  idle();
  EXPECT_TRUE(drops.fromPreview.empty());
  window->press(CPoint(80, 440), kLButton);
  window->move(CPoint(301, 400), kLButton);
  idle();
  editor->close();
  ASSERT_TRUE(editor->open(nullptr));
  frame = editor->getFrame();
}

}  // namespace
}  // namespace korval
