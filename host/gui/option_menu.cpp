/*
 * A press on the control opens a PopupLayer, which becomes the frame's modal view and keeps a
 * stack of levels, the root menu first and the deepest open submenu last. Pointer events are
 * resolved to a level and an entry, which move the highlight, open or close submenus, scroll or
 * choose. Both a choice and a dismissal end in the root's closePopup, which gives the modal role
 * back, records the choice and then tells the listener. The layer is kept for the next press and
 * deleted when the control is removed or destroyed.
 */
#include "host/gui/option_menu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"

namespace korval {

namespace {

constexpr CColor kPopupBack{240, 238, 232, 0};
constexpr CColor kPopupEdge{88, 88, 92, 0};
constexpr CColor kPopupHighlight{48, 96, 168, 0};
constexpr CColor kPopupSeparator{168, 166, 160, 0};
constexpr CColor kPopupText{0, 0, 0, 0};
constexpr CColor kPopupDisabled{128, 128, 128, 0};
// Space left of the text for the tick and right of it for the submenu arrow; open adds both to the
// widest text.
constexpr int kCheckColumn = 16;
constexpr int kArrowColumn = 14;
constexpr int kPadding = 4;

}  // namespace

// The open pop-ups of one menu (the menu itself, then each submenu opened
// from it), drawn as one modal view over the whole frame so that nothing
// else paints over them while they are open; it takes every mouse event
// of the frame until it closes.
class PopupLayer : public CView {
 public:
  // Entry numbers of the scroll rows in find().
  static constexpr int kScrollUp = -2;
  // Both scroll numbers are negative but differ from -1, which means no entry, so a test for entry
  // < 0 turns down all three.
  static constexpr int kScrollDown = -3;

  // One open pop-up. Its rect is in frame pixels and includes a one-pixel edge on each side;
  // hovered is -1 when no entry is lit. When scrolls is set, the top and bottom rows are scroll
  // rows and are not counted in shown.
  struct Level {
    COptionMenu* menu;
    CRect rect;
    int rowHeight;
    int hovered = -1;
    int first = 0;  // first entry shown
    int shown = 0;  // entry rows shown
    bool scrolls = false;
  };

  // The frame is set by hand because start measures text and places the pop-up before the layer is
  // made the modal view.
  PopupLayer(CFrame* f, COptionMenu* root) : CView(f->getViewSize()), root_(root) { frame = f; }

  // Resets what an earlier opening left behind, since the layer is reused. The size is read again
  // in case the frame has changed, and held_ starts true because the opening press is still down.
  void start(const CRect& below, const CPoint& press) {
    levels_.clear();
    held_ = true;
    dragged_ = false;
    press_ = press;
    size = frame->getViewSize();
    open(root_, below.left, below.bottom, -1);
  }

  COptionMenu* menuAt(int depth) const {
    return depth >= 0 && depth < static_cast<int>(levels_.size()) ? levels_[depth].menu : nullptr;
  }
  CRect rectAt(int depth) const {
    return depth >= 0 && depth < static_cast<int>(levels_.size()) ? levels_[depth].rect : CRect();
  }
  CRect entryRect(std::size_t level, int index) const {
    if (level >= levels_.size()) return CRect();
    const Level& l = levels_[level];
    if (index < l.first || index >= l.first + l.shown) return CRect();
    // With rect.top 100, rows of 17, scrolling and first 5, entry 7 starts at 100 + 1 + 17 + 2 *
    // 17 = 152.
    int top = l.rect.top + 1 + (l.scrolls ? l.rowHeight : 0) + (index - l.first) * l.rowHeight;
    return CRect(l.rect.left + 1, top, l.rect.right - 1, top + l.rowHeight);
  }
  CRect scrollRect(std::size_t level, bool down) const {
    if (level >= levels_.size() || !levels_[level].scrolls) return CRect();
    const Level& l = levels_[level];
    int top = down ? l.rect.bottom - 1 - l.rowHeight : l.rect.top + 1;
    return CRect(l.rect.left + 1, top, l.rect.right - 1, top + l.rowHeight);
  }

  CMouseEventResult onMouseDown(CPoint& where, int buttons) override {
    if (!(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    int level = -1, entry = -1;
    find(where, level, entry);
    if (entry == kScrollUp || entry == kScrollDown) {
      Level& l = levels_[level];
      // Pages by one row less than is shown, so an entry of the old page stays in view: with 9
      // shown it moves 8. The minimum of 1 keeps a one-entry page moving.
      scroll(level, entry == kScrollDown ? std::max(1, l.shown - 1) : -std::max(1, l.shown - 1));
      return kMouseEventHandled;
    }
    if (level >= 0) {
      // Hovering first lets a press open a submenu even if no move came before it. It drops just
      // the levels deeper than this one, so level and entry still hold for choosable.
      hover(where);
      if (COptionMenu* m = choosable(level, entry)) root_->closePopup(m, entry);
      return kMouseEventHandled;
    }
    // A press outside every pop-up closes them; it reaches nothing else.
    root_->closePopup(nullptr, -1);
    return kMouseEventHandled;
  }

  CMouseEventResult onMouseMoved(CPoint& where, int) override {
    // Travel of 3 pixels on either axis makes it a drag, and moving back does not undo that.
    if (held_ && (std::abs(where.x - press_.x) > 2 || std::abs(where.y - press_.y) > 2))
      dragged_ = true;
    hover(where);
    return kMouseEventHandled;
  }

  CMouseEventResult onMouseUp(CPoint& where, int buttons) override {
    // The opening press counts as released once neither the left nor the right button is held.
    if (!held_ || (buttons & (kLButton | kRButton))) return kMouseEventHandled;
    // The release of the press that opened the pop-up: after a drag onto
    // an entry it chooses it; a release where the press was (a click, even
    // when the pop-up had to open over the control) leaves it open.
    held_ = false;
    if (!dragged_) return kMouseEventHandled;
    int level = -1, entry = -1;
    find(where, level, entry);
    if (COptionMenu* m = choosable(level, entry)) root_->closePopup(m, entry);
    return kMouseEventHandled;
  }

  void onMouseCancel() override { root_->closePopup(nullptr, -1); }

  bool onWheel(CDrawContext*, const CPoint& where, float distance) override {
    int level = -1, entry = -1;
    find(where, level, entry);
    // Away from the pop-ups, the wheel scrolls the deepest one.
    if (level < 0 && !levels_.empty()) level = static_cast<int>(levels_.size()) - 1;
    if (level < 0 || !levels_[level].scrolls) return true;
    scroll(level, distance > 0 ? -1 : 1);
    return true;
  }

  void draw(CDrawContext* c) override {
    // Drawn from the root outwards, so a submenu paints over its parent where they overlap.
    for (std::size_t level = 0; level < levels_.size(); ++level) drawLevel(c, level);
    setDirty(false);
  }

 private:
  // Sizes and places one pop-up with its corner at x, y and pushes it as the deepest level.
  // flipLeftOf is the x a submenu's right side moves to when there is no room on the right; -1,
  // for the root, shifts the pop-up left instead.
  void open(COptionMenu* menu, int x, int y, int flipLeftOf) {
    CDrawContext* c = frame->getDrawContext();
    c->setFont(root_->getFont(), 0);
    int rowHeight = c->getFontSize() + 5;
    int textWidth = 0;
    for (int i = 0; i < menu->getNbEntries(); ++i)
      textWidth = std::max(textWidth, c->getStringWidth(menu->getEntryText(i)));
    int w = kCheckColumn + textWidth + kArrowColumn + kPadding;
    const CRect& fr = frame->getViewSize();
    // An empty menu still gets a box one row high.
    int count = std::max(1, menu->getNbEntries());
    // At least 3 rows: two to scroll and one entry. A frame 200 high with rows of 17 fits 198 / 17
    // = 11; 30 entries then scroll with 9 shown, the box is 189 high, and current entry 20 makes
    // first 20 - 4 = 16.
    int fits = std::max(3, (fr.height() - 2) / rowHeight);
    Level l{menu, CRect(), rowHeight};
    l.scrolls = count > fits;
    l.shown = l.scrolls ? fits - 2 : count;
    int h = (l.scrolls ? fits : count) * rowHeight + 2;
    if (x + w > fr.width()) x = flipLeftOf >= 0 ? flipLeftOf - w : fr.width() - w;
    if (y + h > fr.height()) y = fr.height() - h;
    // Applied after the shifts, so a pop-up larger than the frame keeps its left and top in view
    // and is cut off at the far side.
    x = std::max(0, x);
    y = std::max(0, y);
    l.rect = CRect(x, y, x + w, y + h);
    // The current entry of a scrolling pop-up starts in view.
    if (l.scrolls) l.first = std::clamp(menu->getCurrent() - l.shown / 2, 0, count - l.shown);
    levels_.push_back(l);
    setDirty();
  }

  void scroll(int level, int rows) {
    Level& l = levels_[level];
    int count = l.menu->getNbEntries();
    int first = std::clamp(l.first + rows, 0, std::max(0, count - l.shown));
    if (first == l.first) return;
    l.first = first;
    l.hovered = -1;
    // Submenus were placed beside a row that has now moved, so the levels deeper than the scrolled
    // one close.
    levels_.resize(level + 1);
    // What the closed submenus covered shows the window again.
    frame->drawRect(frame->getDrawContext(), size);
  }

  // Follows the pointer: highlights the entry under it and opens or closes
  // submenus.
  void hover(const CPoint& p) {
    int level = -1, entry = -1;
    find(p, level, entry);
    bool changed = false;
    if (level < 0 || entry < 0) {
      // Relies on start having pushed the root level. Outside the pop-ups just the deepest
      // highlight goes out; the parents stay lit to show the path to the open submenu. On an edge
      // or a scroll row nothing changes.
      Level& last = levels_.back();
      if (level < 0 && last.hovered >= 0 && !last.menu->getSubMenu(last.hovered)) {
        last.hovered = -1;
        changed = true;
      }
      if (changed) setDirty();
      return;
    }
    Level& l = levels_[level];
    if (l.hovered != entry) {
      l.hovered = entry;
      changed = true;
    }
    // Levels beyond the pointer's close even when the entry is unchanged, so a move within a
    // parent row opens its submenu afresh.
    std::size_t keep = level + 1;
    bool closed = levels_.size() > keep;
    if (closed) {
      levels_.resize(keep);
      changed = true;
    }
    if (COptionMenu* sub = l.menu->getSubMenu(entry); sub && sub->getNbEntries() > 0) {
      CRect row = entryRect(level, entry);
      CRect parent = l.rect;
      // One pixel up and left makes the edges overlap and puts the submenu's first row level with
      // the parent row. open appends to levels_, which may move its storage, so l must not be used
      // after this call.
      open(sub, parent.right - 1, row.top - 1, parent.left + 1);
      changed = true;
    }
    // Closed submenus leave their place to the window below.
    if (closed)
      frame->drawRect(frame->getDrawContext(), size);
    else if (changed)
      setDirty();
  }

  // Answers the menu that owns the entry, or null for a separator, a submenu's title or a negative
  // number. The level must come from find, as it is not checked against the stack.
  COptionMenu* choosable(int level, int entry) const {
    if (level < 0 || entry < 0) return nullptr;
    COptionMenu* m = levels_[level].menu;
    if (m->isSeparator(entry) || m->getSubMenu(entry)) return nullptr;
    return m;
  }

  void find(const CPoint& p, int& level, int& entry) const {
    level = -1;
    entry = -1;
    // Searched from the deepest level back, the reverse of drawing order, so the pop-up on top
    // wins where two overlap.
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      const Level& l = levels_[i];
      if (!l.rect.pointInside(p)) continue;
      level = i;
      int row = (p.y - l.rect.top - 1) / l.rowHeight;
      // Division truncates toward zero, so the top edge, at offset -1, would pass for row 0; here
      // it gives a level but no entry.
      if (p.y - l.rect.top - 1 < 0) return;
      // With rows of 17, first 5 and 9 shown, a point 40 below the top is in row 39 / 17 = 2,
      // which is entry 5 + 2 - 1 = 6; row 10 scrolls down.
      if (l.scrolls) {
        if (row == 0)
          entry = kScrollUp;
        else if (row == l.shown + 1)
          entry = kScrollDown;
        else if (row <= l.shown)
          entry = l.first + row - 1;
        return;
      }
      // The bottom edge divides to a row equal to the entry count, so it gives no entry.
      if (row < l.menu->getNbEntries()) entry = row;
      return;
    }
  }

  void drawScrollRow(CDrawContext* c, const CRect& row, bool down, bool more) {
    int x = (row.left + row.right) / 2, y = row.top + row.height() / 2;
    const CPoint up[] = {{x - 5, y + 3}, {x + 5, y + 3}, {x, y - 3}};
    const CPoint dn[] = {{x - 5, y - 3}, {x + 5, y - 3}, {x, y + 3}};
    // The arrow is greyed when there is nothing further in its direction.
    c->setFillColor(more ? kPopupText : kPopupDisabled);
    c->fillPolygon(down ? dn : up, 3);
  }

  void drawLevel(CDrawContext* c, std::size_t level) {
    const Level& l = levels_[level];
    COptionMenu* m = l.menu;
    c->setFillColor(kPopupBack);
    c->fillRect(l.rect);
    c->setFrameColor(kPopupEdge);
    c->drawRect(l.rect);
    c->setFont(root_->getFont(), 0);
    if (l.scrolls) {
      drawScrollRow(c, scrollRect(level, false), false, l.first > 0);
      drawScrollRow(c, scrollRect(level, true), true, l.first + l.shown < m->getNbEntries());
    }
    // The second bound matters for an empty menu, whose shown is 1 though it has no entry to draw.
    for (int i = l.first; i < l.first + l.shown && i < m->getNbEntries(); ++i) {
      CRect row = entryRect(level, i);
      if (m->isSeparator(i)) {
        int y = row.top + row.height() / 2;
        c->setFillColor(kPopupSeparator);
        c->fillRect(CRect(row.left + 3, y, row.right - 3, y + 1));
        continue;
      }
      bool lit = l.hovered == i;
      if (lit) {
        c->setFillColor(kPopupHighlight);
        c->fillRect(row);
      }
      CColor ink = lit ? kWhiteCColor : kPopupText;
      // A tick comes from the entry's own flag or, with kCheckStyle, from being the current entry.
      bool checked = m->isCheckEntry(i) || ((m->getStyle() & kCheckStyle) && i == m->getCurrent());
      if (checked) {
        int x = row.left + 4, y = row.top + (row.height() - 9) / 2;
        const CPoint tick[] = {{x, y + 4},     {x + 3, y + 7}, {x + 9, y + 1},
                               {x + 9, y + 3}, {x + 3, y + 9}, {x, y + 6}};
        c->setFillColor(ink);
        c->fillPolygon(tick, 6);
      }
      if (m->getSubMenu(i)) {
        int x = row.right - 9, y = row.top + row.height() / 2;
        const CPoint arrow[] = {{x, y - 4}, {x + 5, y}, {x, y + 4}};
        c->setFillColor(ink);
        c->fillPolygon(arrow, 3);
      }
      CRect text(row.left + kCheckColumn, row.top, row.right - kArrowColumn, row.bottom);
      // A submenu without entries is greyed unless lit, matching hover, which does not open it.
      c->setFontColor(
          m->getSubMenu(i) && m->getSubMenu(i)->getNbEntries() == 0 && !lit ? kPopupDisabled : ink);
      c->drawString(m->getEntryText(i), text, false, kLeftText);
    }
  }

  COptionMenu* root_;
  // Not emptied on closing, so it can hold the levels of the last opening; COptionMenu tests
  // popupOpen before asking about them.
  std::vector<Level> levels_;
  bool held_ = false;
  bool dragged_ = false;
  CPoint press_;
};

COptionMenu::COptionMenu(const CRect& size, CControlListener* l, std::int32_t t, CBitmap* bitmap,
                         CBitmap* whenClicked, int s)
    : CParamDisplay(size, bitmap, s), backgroundWhenClicked(whenClicked) {
  listener = l;
  tag = t;
  mouseEnabled = true;
  // Takes a reference that the destructor gives back with forget.
  if (backgroundWhenClicked) backgroundWhenClicked->remember();
}

COptionMenu::~COptionMenu() {
  // The frame must stop pointing at the layer before it is deleted.
  if (popupOpen && frame && frame->getModalView() == popup) frame->setModalView(previousModal);
  delete popup;
  removeAllEntry();
  if (backgroundWhenClicked) backgroundWhenClicked->forget();
}

bool COptionMenu::addEntry(const char* text, int index) {
  Entry e;
  e.text = text ? text : "";
  // An index outside 0 to the entry count appends.
  if (index < 0 || index > getNbEntries())
    entries.push_back(std::move(e));
  else
    entries.insert(entries.begin() + index, std::move(e));
  setDirty();
  return true;
}

bool COptionMenu::addEntry(COptionMenu* submenu, const char* title) {
  if (!submenu || submenu == this) return false;
  // The entry holds one reference to its submenu, given back when the entry is removed.
  submenu->remember();
  Entry e;
  e.text = title ? title : "";
  e.submenu = submenu;
  entries.push_back(std::move(e));
  setDirty();
  return true;
}

bool COptionMenu::removeEntry(int index) {
  if (index < 0 || index >= getNbEntries()) return false;
  if (entries[index].submenu) entries[index].submenu->forget();
  entries.erase(entries.begin() + index);
  // Keeps current in range: removing the last of 5 entries while it is current makes it 3; an
  // emptied menu gets 0.
  if (current >= getNbEntries()) current = std::max(0, getNbEntries() - 1);
  setDirty();
  return true;
}

bool COptionMenu::removeAllEntry() {
  for (Entry& e : entries)
    if (e.submenu) e.submenu->forget();
  entries.clear();
  current = 0;
  value = 0;
  setDirty();
  return true;
}

bool COptionMenu::getEntry(int index, char* text) const {
  if (!text) return false;
  if (index < 0 || index >= getNbEntries()) {
    text[0] = 0;
    return false;
  }
  std::strcpy(text, entries[index].text.c_str());
  return true;
}

// The pointer holds just until the entries change. An index out of range gives an empty string,
// not null.
const char* COptionMenu::getEntryText(int index) const {
  return (index >= 0 && index < getNbEntries()) ? entries[index].text.c_str() : "";
}

COptionMenu* COptionMenu::getSubMenu(int index) const {
  return (index >= 0 && index < getNbEntries()) ? entries[index].submenu : nullptr;
}

bool COptionMenu::isSeparator(int index) const {
  // A submenu titled "-" is still a submenu, not a separator.
  return index >= 0 && index < getNbEntries() && !entries[index].submenu &&
         entries[index].text == "-";
}

bool COptionMenu::setCurrent(int index) {
  if (index < 0 || index >= getNbEntries()) return false;
  // current and value move together here, so a listener can read the choice from either.
  current = index;
  value = static_cast<float>(index);
  setDirty();
  return true;
}

bool COptionMenu::checkEntry(int index, bool checked) {
  if (index < 0 || index >= getNbEntries()) return false;
  entries[index].checked = checked;
  return true;
}

bool COptionMenu::isCheckEntry(int index) const {
  return index >= 0 && index < getNbEntries() && entries[index].checked;
}

void COptionMenu::setValue(float v) {
  value = v;
  // The fraction is cut off, so 2.9 selects entry 2. A value out of range is stored but leaves
  // current as it was.
  int index = static_cast<int>(v);
  if (index >= 0 && index < getNbEntries()) current = index;
}

COptionMenu* COptionMenu::getLastItemMenu(int& index) const {
  // The index is read from the chosen menu itself, because this menu's own lastResult is -1 when
  // the choice was made in a submenu. Before a choice the answer is null and -1.
  index = lastMenu ? lastMenu->lastResult : -1;
  return lastMenu;
}

CRect COptionMenu::getPopupRect(int depth) const {
  return popupOpen ? popup->rectAt(depth) : CRect();
}

CRect COptionMenu::getPopupEntryRect(int depth, int index) const {
  // A negative depth must stop here, since entryRect takes an unsigned level.
  return popupOpen && depth >= 0 ? popup->entryRect(depth, index) : CRect();
}

CRect COptionMenu::getPopupScrollRect(int depth, bool down) const {
  return popupOpen && depth >= 0 ? popup->scrollRect(depth, down) : CRect();
}

COptionMenu* COptionMenu::getPopupMenu(int depth) const {
  return popupOpen ? popup->menuAt(depth) : nullptr;
}

void COptionMenu::cancelPopup() {
  if (popupOpen) closePopup(nullptr, -1);
}

void COptionMenu::draw(CDrawContext* context) {
  // The pressed picture is swapped in just for drawText and then put back, so the control's own
  // background is unchanged.
  CBitmap* keep = background;
  if (popupOpen && backgroundWhenClicked) background = backgroundWhenClicked;
  drawText(context, getNbEntries() > 0 ? getEntryText(current) : "");
  background = keep;
  setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & (kLButton | kRButton)) || !frame || getNbEntries() == 0)
    return kMouseEventNotHandled;
  if (popupOpen) return kMouseEventHandled;
  // Cleared on opening, so a pop-up dismissed without a choice leaves no earlier result behind.
  lastResult = -1;
  lastMenu = nullptr;
  if (!popup) popup = new PopupLayer(frame, this);
  popup->start(size, where);
  // Set before redraw, so that draw picks the pressed picture.
  popupOpen = true;
  redraw();
  // Read before the layer takes over, so that closing can restore a modal view that was already
  // there.
  previousModal = frame->getModalView();
  // From now on the pop-up, as the modal view, takes the mouse's events.
  frame->setModalView(popup);
  return kMouseEventHandled;
}

void COptionMenu::closePopup(COptionMenu* chosen, int entry) {
  if (!popupOpen) return;
  // Cleared first, so the redraw shows the normal picture and a repeated call returns at once.
  popupOpen = false;
  // If another view has become modal meanwhile, it is left in place.
  if (frame && frame->getModalView() == popup) frame->setModalView(previousModal);
  previousModal = nullptr;
  if (chosen) {
    // Choosing entry 3 of a submenu sets that submenu's current and lastResult to 3, while this
    // menu's current stays and its lastResult becomes -1.
    chosen->setCurrent(entry);
    chosen->lastResult = entry;
    lastMenu = chosen;
    lastResult = chosen == this ? entry : -1;
  }
  redraw();
  if (chosen) {
    // This menu's listener comes first, and the chosen submenu's own is used when there is none.
    // The call comes last, with the choice stored and the pop-up closed.
    CControlListener* report = listener ? listener : chosen->getListener();
    if (report) report->valueChanged(frameContext(), chosen);
  }
}

bool COptionMenu::removed(CView* parent) {
  // Closing needs the layer, so it comes before the delete. The layer belongs to this frame;
  // clearing the pointer makes a later press build one for the frame the control is then in.
  cancelPopup();
  delete popup;
  popup = nullptr;
  return CParamDisplay::removed(parent);
}

}  // namespace korval
