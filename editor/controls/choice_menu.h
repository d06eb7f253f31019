// A menu of choices: the kit's option menu that counts its real entries
// (every entry but the "-" separators) and reads and sets its choice as a
// fraction of them, the way a parameter stores it: with "off", "-",
// "1 bar" ... "1/32" there are 7 real entries and "1/4" is 3/6. With
// show-text off it draws nothing and only pops up (the category menu over
// the info line).
// user-interface thread only.
#pragma once

#include "host/gui/option_menu.h"

namespace korval {

class ChoiceMenu : public COptionMenu {
 public:
  ChoiceMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
             CBitmap* background = nullptr, int style = kCheckStyle);
  ~ChoiceMenu() override;

  void draw(CDrawContext* context) override;
  void setBackground(CBitmap* picture) override;
  bool addEntry(const char* text, int index = -1) override;
  bool addEntry(COptionMenu* submenu, const char* title) override;
  bool removeEntry(int index) override;
  bool removeAllEntry() override;

  void showText(bool state) {
    showText_ = state;
    setDirty();
  }
  bool showsText() const { return showText_; }
  int realEntryCount() const { return realCount_; }
  // The current entry's place among the real entries / (count - 1); 0
  // with fewer than two real entries.
  float getNormalizedValue() const;
  // Makes real entry trunc((count - 0.01) x value) current.
  void setNormalizedValue(float value);

 private:
  void recount();

  int realCount_ = 0;
  bool showText_ = true;
};

}  // namespace korval
