/*
 * Keeps a count of the entries that are not separators and uses it to turn the current entry into
 * a fraction and back. Each override that adds or removes entries lets the kit do its part first,
 * then brings the count up to date. Both conversions rely on that count matching the kit's list.
 */
#include "editor/controls/choice_menu.h"

#include <algorithm>

namespace korval {

ChoiceMenu::ChoiceMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
                       CBitmap* background, int style)
    : COptionMenu(size, listener, tag, nullptr, nullptr, style) {
  setBackground(background);
  setFontColor(kBlackCColor);
}

ChoiceMenu::~ChoiceMenu() = default;

void ChoiceMenu::setBackground(CBitmap* picture) {
  // Kept with a reference like every picture of the kit, so the menu may
  // outlive the editor's own table of bitmaps.
  COptionMenu::setBackground(picture);
}

void ChoiceMenu::recount() {
  realCount_ = 0;
  for (int i = 0; i < getNbEntries(); ++i) realCount_ += isSeparator(i) ? 0 : 1;
}

bool ChoiceMenu::addEntry(const char* text, int index) {
  bool added = COptionMenu::addEntry(text, index);
  recount();
  return added;
}

bool ChoiceMenu::addEntry(COptionMenu* submenu, const char* title) {
  bool added = COptionMenu::addEntry(submenu, title);
  recount();
  return added;
}

bool ChoiceMenu::removeEntry(int index) {
  bool removed = COptionMenu::removeEntry(index);
  recount();
  return removed;
}

bool ChoiceMenu::removeAllEntry() {
  bool removed = COptionMenu::removeAllEntry();
  realCount_ = 0;
  return removed;
}

float ChoiceMenu::getNormalizedValue() const {
  // A single real entry would divide by zero below, so it reads as 0.
  if (realCount_ < 2) return 0.0f;
  int real = 0;
  for (int i = 0; i < getCurrent() && i < getNbEntries(); ++i) real += isSeparator(i) ? 0 : 1;
  return static_cast<float>(real) / static_cast<float>(realCount_ - 1);
}

void ChoiceMenu::setNormalizedValue(float x) {
  if (realCount_ == 0) return;
  // Taking off 0.01 keeps x = 1 on the last entry: with 7 real entries 1.0 gives trunc(6.99) = 6,
  // and 3/6 gives trunc(3.495) = 3.
  int wanted =
      static_cast<int>((static_cast<float>(realCount_) - 0.01f) * std::clamp(x, 0.0f, 1.0f));
  for (int i = 0, real = 0; i < getNbEntries(); ++i) {
    if (isSeparator(i)) continue;
    if (real++ == wanted) {
      setCurrent(i);
      return;
    }
  }
}

// With the text off, only the dirty mark is cleared.
void ChoiceMenu::draw(CDrawContext* context) {
  if (showText_)
    COptionMenu::draw(context);
  else
    setDirty(false);
}

}  // namespace korval
