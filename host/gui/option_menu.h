// A pop-up menu control: shows its current entry like a display and, on a
// left or right click, opens a pop-up below itself listing its entries,
// with "-" entries as separators and submenus that open beside it. With
// kCheckStyle the current entry carries a check mark. Choosing an entry
// makes it current (the value is the entry index) and reports the menu
// that owns it to the listener of the menu that was clicked.
// user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "host/gui/controls.h"

namespace korval {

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
  void mouse(CDrawContext* context, CPoint& where, int buttons) override;

  // The entry chosen in the last pop-up (-1 when it was closed without a
  // choice) and the menu it belongs to.
  int getLastResult() const { return lastResult; }
  COptionMenu* getLastItemMenu(int& index) const;

  // Where the pop-up of depth `depth` (0 = this menu's own) put entry
  // `index`, while open or since it closed; empty when unknown.
  CRect getPopupEntryRect(int depth, int index) const;
  CRect getPopupRect(int depth) const;
  // Closes an open pop-up at its next poll, as if clicked outside.
  void cancelPopup() { cancelRequested = true; }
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
  struct PopupRecord {
    CRect rect;
    int rowHeight = 0;
    int count = 0;
  };
  std::vector<PopupRecord> popups;
  bool cancelRequested = false;
  bool popupOpen = false;
};

}  // namespace korval
