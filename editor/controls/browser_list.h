// A scrolling list of the library's names in rows and columns: the
// content list (categories or the subcategories of one) and the samples
// list (the samples of one subcategory, with a play mark per row). It
// draws over the window's background, takes clicks, double clicks and the
// wheel, keeps its scroll bar in step and lets a row be dragged through
// its drag source (the scroll bar and the drag source join and leave the
// frame with the list).
//
// Reports (listener, with the list as control and no draw context): a
// click on an item selects it (value = the item) and reports click type
// kClick; a click on a row's play mark then reports kMarkClick and, when
// that press ends, kMarkReleased, so the editor can stop what the press
// started without waiting for the button; a second click on the list
// within the kit's double-click time reports kDoubleClick.
// user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/gui/draw_context.h"
#include "host/gui/view.h"

namespace korval {

class ListDragSource;
class ListScrollBar;

class BrowserList : public CControl, public CControlListener {
 public:
  static constexpr int kMaxRows = 512;
  enum Mark : std::uint8_t { kCategoryMark = 0, kSubcategoryMark, kSampleMark, kPlayingMark };
  enum Mode : int { kCategories = 0, kSubcategories, kSamples };
  enum ClickType : int { kClick = 0, kMarkClick = 1, kDoubleClick = 2, kMarkReleased = 3 };
  static constexpr int kMarkSize = 9;

  // `background` is the window's background picture, drawn under the list
  // from its own top-left.
  BrowserList(const CRect& size, CControlListener* listener, std::int32_t tag, int rows,
              int columns, CBitmap* background, const CColor& highlight, const CColor& second);
  ~BrowserList() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  void onMouseCancel() override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  bool attached(CView* parent) override;
  bool removed(CView* parent) override;
  // The scroll bar's reports.
  void valueChanged(CDrawContext* context, CControl* control) override;

  // Rows: a name, the item number it stands for, a mark.
  void clearRows();
  bool addRow(const char* name, int index, int mark);
  int rowCount() const { return count_; }
  const char* rowName(int row) const;
  int rowIndex(int row) const;
  int rowMark(int row) const;
  void setRowMark(int row, int mark);

  void setMode(int mode) { mode_ = mode; }
  int getMode() const { return mode_; }
  int getClickType() const { return clickType_; }
  void setScroll(int first);
  int getScroll() const { return scroll_; }
  void setSelection(int item);
  int getSelection() const { return selection_; }
  // With one column: scrolls so that the selection shows.
  void showSelection();
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  void setFont(CFont font, int size);
  // The 9 x 9 play marks (white, yellow), drawn before a row's name.
  void setMarkPicture(CBitmap* picture);
  // The list keeps a reference on both and attaches them with itself.
  void setScrollBar(ListScrollBar* bar);
  void setDragSource(ListDragSource* source);
  ListScrollBar* getScrollBar() const { return scrollBar_; }
  ListDragSource* getDragSource() const { return dragSource_; }
  // Brings the scroll bar's lines and value in line with the list.
  void updateScrollBar();
  // The cell of the visible item `item` in window pixels (empty when it
  // does not show).
  CRect cellRect(int item) const;

 private:
  struct Row {
    std::string name;
    std::uint8_t index = 0;
    std::uint8_t mark = 0;
  };
  int maxScroll() const;

  std::array<Row, kMaxRows> items_{};
  int count_ = 0;
  int mode_ = kCategories;
  int clickType_ = kClick;
  int scroll_ = 0;
  int selection_ = -1;
  int columns_;
  int rows_;
  int columnWidth_;
  int rowHeight_;
  CFont font_ = kNormalFont;
  int fontSize_ = 12;
  int inset_ = 1;
  CColor highlight_;
  CColor second_;
  CBitmap* markPicture_ = nullptr;
  ListDragSource* dragSource_ = nullptr;
  ListScrollBar* scrollBar_ = nullptr;
  std::unique_ptr<COffscreenContext> ground_;
  // The press being followed: where it was, its row's mark and item, and
  // whether it was on the play mark.
  bool pressed_ = false;
  bool markPress_ = false;
  CPoint pressAt_;
  int pressItem_ = -1;
};

}  // namespace korval
