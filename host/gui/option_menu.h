// A pop-up menu control: shows its current entry like a display and, on a
// left or right press, opens a pop-up below itself listing its entries,
// with "-" entries as separators and submenus that open beside it. With
// kCheckStyle the current entry carries a check mark. Choosing an entry
// makes it current (the value is the entry index) and reports the menu
// that owns it to the listener of the menu that was clicked.
//
// The pop-up is the frame's modal view while it is open and works from
// events: releasing the opening press over an entry chooses it; otherwise
// it stays open, and the next press chooses the entry under it or, outside
// every pop-up, closes it. A pop-up taller than the window shows as many
// rows as fit between a scroll row at its top and one at its bottom; a
// press on a scroll row moves it by a page, the wheel by a row, so every
// entry can be reached in any window. Submenus keep to the window too.
// user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "host/gui/controls.h"

namespace korval {

class PopupLayer;

class COptionMenu : public CParamDisplay {
 public:
  COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
              CBitmap* background = nullptr, CBitmap* backgroundWhenClicked = nullptr,
              int style = 0);
  ~COptionMenu() override;

  virtual bool addEntry(const char* text, int index = -1);
  // The menu keeps a reference on `submenu`.
  virtual bool addEntry(COptionMenu* submenu, const char* title);
  virtual bool removeEntry(int index);
  virtual bool removeAllEntry();
  int getNbEntries() const { return static_cast<int>(entries.size()); }
  bool getEntry(int index, char* text) const;
  const char* getEntryText(int index) const;
  COptionMenu* getSubMenu(int index) const;
  bool isSeparator(int index) const;

  bool setCurrent(int index);
  int getCurrent() const { return current; }
  bool checkEntry(int index, bool checked);
  bool isCheckEntry(int index) const;
  void setValue(float v) override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool removed(CView* parent) override;

  // The entry chosen in the last pop-up (-1 when it was closed without a
  // choice) and the menu it belongs to.
  int getLastResult() const { return lastResult; }
  COptionMenu* getLastItemMenu(int& index) const;

  // Where the pop-up of depth `depth` (0 = this menu's own) shows entry
  // `index` now; empty when it is not shown (scrolled away, or closed).
  CRect getPopupEntryRect(int depth, int index) const;
  CRect getPopupRect(int depth) const;
  // The scroll rows of a pop-up that scrolls (empty when it does not).
  CRect getPopupScrollRect(int depth, bool down) const;
  // The menu shown at `depth`, or null.
  COptionMenu* getPopupMenu(int depth) const;
  // Closes an open pop-up at once without a choice.
  void cancelPopup();
  bool isPopupOpen() const { return popupOpen; }

 protected:
  struct Entry {
    std::string text;
    COptionMenu* submenu = nullptr;
    bool checked = false;
  };
  std::vector<Entry> entries;
  int current = 0;
  int lastResult = -1;
  COptionMenu* lastMenu = nullptr;
  CBitmap* backgroundWhenClicked = nullptr;

 private:
  friend class PopupLayer;
  // Closes the pop-up; with `chosen` makes its entry current and reports.
  void closePopup(COptionMenu* chosen, int entry);
  PopupLayer* popup = nullptr;
  CView* previousModal = nullptr;
  bool popupOpen = false;
};

}  // namespace korval
