#include "host/gui/option_menu.h"

#include <algorithm>
#include <cstring>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"
#include "host/gui/gui_editor.h"
#include "host/gui/headless_window.h"

namespace korval {

namespace {

constexpr CColor kPopupBack{240, 238, 232, 0};
constexpr CColor kPopupEdge{88, 88, 92, 0};
constexpr CColor kPopupHighlight{48, 96, 168, 0};
constexpr CColor kPopupSeparator{168, 166, 160, 0};
constexpr CColor kPopupText{0, 0, 0, 0};
constexpr CColor kPopupDisabled{128, 128, 128, 0};
constexpr int kCheckColumn = 16;
constexpr int kArrowColumn = 14;
constexpr int kPadding = 4;

void trackingIdle(CFrame* f, AEffGUIEditor* editor) {
  if (editor) {
    editor->doIdleStuff();
  } else {
    f->present();
    if (f->window()) f->window()->trackingTick();
  }
}

}  // namespace

// The open pop-ups of one menu (the menu itself, then each submenu opened
// from it), drawn as one modal view over the whole frame so that nothing
// else paints over them while they are open.
class PopupLayer : public CView {
 public:
  struct Level {
    COptionMenu* menu;
    CRect rect;
    int rowHeight;
    int hovered = -1;
  };

  PopupLayer(CFrame* f, COptionMenu* root) : CView(f->getViewSize()), root_(root) {
    frame = f;
    mouseEnabled = false;
  }

  void open(COptionMenu* menu, int x, int y, int flipLeftOf) {
    CDrawContext* c = frame->getDrawContext();
    c->setFont(root_->getFont(), 0);
    int rowHeight = c->getFontSize() + 5;
    int textWidth = 0;
    for (int i = 0; i < menu->getNbEntries(); ++i)
      textWidth = std::max(textWidth, c->getStringWidth(menu->getEntryText(i)));
    int w = kCheckColumn + textWidth + kArrowColumn + kPadding;
    int h = std::max(1, menu->getNbEntries()) * rowHeight + 2;
    const CRect& fr = frame->getViewSize();
    if (x + w > fr.width()) x = flipLeftOf >= 0 ? flipLeftOf - w : fr.width() - w;
    if (y + h > fr.height()) y = fr.height() - h;
    x = std::max(0, x);
    y = std::max(0, y);
    levels_.push_back({menu, CRect(x, y, x + w, y + h), rowHeight});
    record();
  }

  // Follows the pointer: highlights the entry under it and opens or closes
  // submenus. Answers whether anything changed.
  bool hover(const CPoint& p) {
    int level = -1, entry = -1;
    find(p, level, entry);
    bool changed = false;
    if (level < 0) {
      Level& last = levels_.back();
      if (last.hovered >= 0 && !last.menu->getSubMenu(last.hovered)) {
        last.hovered = -1;
        changed = true;
      }
      return changed;
    }
    Level& l = levels_[level];
    if (l.hovered != entry) {
      l.hovered = entry;
      changed = true;
    }
    std::size_t keep = level + 1;
    if (levels_.size() > keep) {
      levels_.resize(keep);
      changed = true;
    }
    if (COptionMenu* sub = l.menu->getSubMenu(entry); sub && sub->getNbEntries() > 0) {
      CRect row = entryRect(level, entry);
      open(sub, l.rect.right - 1, row.top - 1, l.rect.left + 1);
      changed = true;
    }
    if (changed) record();
    return changed;
  }

  // The menu and entry under `p` when it can be chosen.
  COptionMenu* choice(const CPoint& p, int& entry) const {
    int level = -1;
    find(p, level, entry);
    if (level < 0) return nullptr;
    COptionMenu* m = levels_[level].menu;
    if (m->isSeparator(entry) || m->getSubMenu(entry)) return nullptr;
    return m;
  }

  bool inside(const CPoint& p) const {
    for (const Level& l : levels_)
      if (l.rect.pointInside(p)) return true;
    return false;
  }

  void draw(CDrawContext* c) override {
    for (std::size_t level = 0; level < levels_.size(); ++level) drawLevel(c, level);
    setDirty(false);
  }

 private:
  void find(const CPoint& p, int& level, int& entry) const {
    level = -1;
    entry = -1;
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      const Level& l = levels_[i];
      if (!l.rect.pointInside(p)) continue;
      int row = (p.y - l.rect.top - 1) / l.rowHeight;
      if (row < 0 || row >= l.menu->getNbEntries()) return;
      level = i;
      entry = row;
      return;
    }
  }

  CRect entryRect(std::size_t level, int index) const {
    const Level& l = levels_[level];
    int top = l.rect.top + 1 + index * l.rowHeight;
    return CRect(l.rect.left + 1, top, l.rect.right - 1, top + l.rowHeight);
  }

  void record() {
    root_->popups.clear();
    for (const Level& l : levels_)
      root_->popups.push_back({l.rect, l.rowHeight, l.menu->getNbEntries()});
  }

  void drawLevel(CDrawContext* c, std::size_t level) {
    const Level& l = levels_[level];
    COptionMenu* m = l.menu;
    c->setFillColor(kPopupBack);
    c->fillRect(l.rect);
    c->setFrameColor(kPopupEdge);
    c->drawRect(l.rect);
    c->setFont(root_->getFont(), 0);
    for (int i = 0; i < m->getNbEntries(); ++i) {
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
      c->setFontColor(
          m->getSubMenu(i) && m->getSubMenu(i)->getNbEntries() == 0 && !lit ? kPopupDisabled : ink);
      c->drawString(m->getEntryText(i), text, false, kLeftText);
    }
  }

  COptionMenu* root_;
  std::vector<Level> levels_;
};

COptionMenu::COptionMenu(const CRect& size, CControlListener* l, std::int32_t t, CBitmap* bitmap,
                         CBitmap* whenClicked, int s)
    : CParamDisplay(size, bitmap, s), backgroundWhenClicked(whenClicked) {
  listener = l;
  tag = t;
  mouseEnabled = true;
  if (backgroundWhenClicked) backgroundWhenClicked->remember();
}

COptionMenu::~COptionMenu() {
  removeAllEntry();
  if (backgroundWhenClicked) backgroundWhenClicked->forget();
}

bool COptionMenu::addEntry(const char* text, int index) {
  Entry e;
  e.text = text ? text : "";
  if (index < 0 || index > getNbEntries())
    entries.push_back(std::move(e));
  else
    entries.insert(entries.begin() + index, std::move(e));
  setDirty();
  return true;
}

bool COptionMenu::addEntry(COptionMenu* submenu, const char* title) {
  if (!submenu || submenu == this) return false;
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

const char* COptionMenu::getEntryText(int index) const {
  return (index >= 0 && index < getNbEntries()) ? entries[index].text.c_str() : "";
}

COptionMenu* COptionMenu::getSubMenu(int index) const {
  return (index >= 0 && index < getNbEntries()) ? entries[index].submenu : nullptr;
}

bool COptionMenu::isSeparator(int index) const {
  return index >= 0 && index < getNbEntries() && !entries[index].submenu &&
         entries[index].text == "-";
}

bool COptionMenu::setCurrent(int index) {
  if (index < 0 || index >= getNbEntries()) return false;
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
  int index = static_cast<int>(v);
  if (index >= 0 && index < getNbEntries()) current = index;
}

COptionMenu* COptionMenu::getLastItemMenu(int& index) const {
  index = lastMenu ? lastMenu->lastResult : -1;
  return lastMenu;
}

CRect COptionMenu::getPopupRect(int depth) const {
  return (depth >= 0 && depth < static_cast<int>(popups.size())) ? popups[depth].rect : CRect();
}

CRect COptionMenu::getPopupEntryRect(int depth, int index) const {
  if (depth < 0 || depth >= static_cast<int>(popups.size())) return CRect();
  const PopupRecord& p = popups[depth];
  if (index < 0 || index >= p.count) return CRect();
  int top = p.rect.top + 1 + index * p.rowHeight;
  return CRect(p.rect.left + 1, top, p.rect.right - 1, top + p.rowHeight);
}

void COptionMenu::draw(CDrawContext* context) {
  CBitmap* keep = background;
  if (popupOpen && backgroundWhenClicked) background = backgroundWhenClicked;
  drawText(context, getNbEntries() > 0 ? getEntryText(current) : "");
  background = keep;
  setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & (kLButton | kRButton)) || !frame || getNbEntries() == 0) return;
  CFrame* f = frame;
  AEffGUIEditor* editor = f->getEditor();
  lastResult = -1;
  lastMenu = nullptr;
  cancelRequested = false;
  popupOpen = true;
  redraw();

  PopupLayer layer(f, this);
  layer.open(this, size.left, size.bottom, -1);
  CView* previousModal = f->getModalView();
  f->setModalView(&layer);
  f->present();

  // Like a system pop-up: releasing over an entry after pressing on the
  // control chooses it; otherwise the menu stays open until the next
  // press, which chooses the entry under it or, outside, closes the menu.
  bool held = true;
  int entry = -1;
  COptionMenu* chosen = nullptr;
  CPoint last = where;
  for (;;) {
    MouseState m = f->mouseState();
    if (cancelRequested || !f->isValid()) break;
    if (!(m.where == last) || held) {
      if (layer.hover(m.where)) f->drawView(&layer);
      last = m.where;
    }
    bool down = (m.buttons & (kLButton | kRButton)) != 0;
    if (held && !down) {
      held = false;
      if ((chosen = layer.choice(m.where, entry))) break;
    } else if (!held && down) {
      chosen = layer.choice(m.where, entry);
      if (chosen || !layer.inside(m.where)) {
        // Swallow the rest of this press so it reaches nothing else.
        while (f->mouseState().buttons & (kLButton | kRButton)) {
          if (HeadlessWindow* h = f->headless(); h && !h->pendingMouse()) break;
          trackingIdle(f, editor);
        }
        break;
      }
    }
    // A headless run whose script has ended cannot press again.
    if (HeadlessWindow* h = f->headless(); h && !h->pendingMouse() && !held) break;
    trackingIdle(f, editor);
  }

  f->setModalView(previousModal);
  popupOpen = false;
  if (chosen) {
    chosen->setCurrent(entry);
    chosen->lastResult = entry;
    lastMenu = chosen;
    lastResult = chosen == this ? entry : -1;
  }
  redraw();
  f->present();
  if (chosen) {
    CControlListener* report = listener ? listener : chosen->getListener();
    if (report) report->valueChanged(context, chosen);
  }
}

}  // namespace korval
