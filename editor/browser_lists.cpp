// The browser's two lists and the category menu, filled from the library.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "editor/player_editor.h"

namespace korval {

namespace {

// Compares at most n characters, so a name that fills its field without a terminating zero is
// never read past the field. "Drum" against "drums" ties for four places, then gives 0 - 's',
// which is negative: the shorter name sorts first.
int compareNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters where char is signed: tolower is undefined for negative values such as
    // those of accented letters.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

// Category slots that hold a category, sorted by name without regard to
// case (a stable sort keeps equal names in library order).
int sortedCategories(const EditorFace& face, std::array<int, kCategorySlots>& out) {
  int count = 0;
  if (!face.libraryOpen()) return 0;
  for (int c = 0; c < kCategorySlots; ++c) {
    const CategoryRecord* r = face.category(c);
    if (r && r->name[0] != 0) out[static_cast<std::size_t>(count++)] = c;
  }
  // Slot numbers are sorted, not records, and only the first count entries are meaningful. The
  // comparison needs no null check because the loop above let in only slots with a record.
  std::stable_sort(out.begin(), out.begin() + count, [&](int a, int b) {
    return compareNoCase(face.category(a)->name, face.category(b)->name,
                         sizeof(CategoryRecord::name)) < 0;
  });
  return count;
}

// A library name, which fills its field without a terminating zero when
// it is as long as the field.
template <std::size_t N>
std::array<char, N + 1> nameOf(const char (&field)[N]) {
  // The array is one longer than the field and starts zeroed, so its last character terminates
  // even a full-length name.
  std::array<char, N + 1> name{};
  std::memcpy(name.data(), field, N);
  return name;
}

}  // namespace

// Call this after the rows are added: setScroll and setSelection limit their values to the rows
// present. In a single-column list a valid selection overrides the remembered scroll if it would
// be out of view.
void PlayerEditor::finishList(BrowserList* list, int scroll, int selection) {
  list->setScroll(scroll);
  list->setSelection(selection);
  if (list->columns() == 1 && selection >= 0) list->showSelection();
  list->updateScrollBar();
  list->setDirty();
}

void PlayerEditor::listCategories() {
  contentList_->clearRows();
  contentList_->setMode(BrowserList::kCategories);
  std::array<int, kCategorySlots> order{};
  const int count = sortedCategories(face_, order);
  for (int i = 0; i < count; ++i) {
    const int c = order[static_cast<std::size_t>(i)];
    // The row carries library slot c, since sorting makes the row number i differ from it. The
    // temporary name lasts only for this statement, which is enough because addRow copies it.
    contentList_->addRow(nameOf(face_.category(c)->name).data(), c, BrowserList::kCategoryMark);
  }
  finishList(contentList_, browser_.categoryScroll, browser_.categorySelection);
}

void PlayerEditor::listSubcategories(int category) {
  contentList_->clearRows();
  contentList_->setMode(BrowserList::kSubcategories);
  const CategoryRecord* c = face_.libraryOpen() ? face_.category(category) : nullptr;
  // The count comes from the library's record, so it is held to what the list can take; a negative
  // one, or no category, gives an empty list.
  const int count = c ? std::clamp(c->subcategoryCount, 0, BrowserList::kMaxRows) : 0;
  for (int s = 0; s < count; ++s)
    if (const SubcategoryRecord* r = face_.subcategory(category, s))
      contentList_->addRow(nameOf(r->name).data(), s, BrowserList::kSubcategoryMark);
  finishList(contentList_, browser_.subcategoryScroll, browser_.subcategorySelection);
}

void PlayerEditor::listSamples(int category, int subcategory) {
  samplesList_->clearRows();
  samplesList_->setMode(BrowserList::kSamples);
  // A negative index, as BrowserState starts with, is caught before the library is asked and
  // leaves the list empty.
  const SubcategoryRecord* s = (category >= 0 && subcategory >= 0 && face_.libraryOpen())
                                   ? face_.subcategory(category, subcategory)
                                   : nullptr;
  const int count = s ? std::clamp(s->sampleCount, 0, BrowserList::kMaxRows) : 0;
  for (int i = 0; i < count; ++i)
    if (const SampleRecord* r = face_.sample(category, subcategory, i))
      samplesList_->addRow(nameOf(r->name).data(), i, BrowserList::kSampleMark);
  // The playing marks are shown again from the next idle's voices.
  shownPlayingRows_.fill(false);
  finishList(samplesList_, 0, browser_.sampleSelection);
}

void PlayerEditor::buildCategoryMenu() {
  categoryMenu_->removeAllEntry();
  std::array<int, kCategorySlots> order{};
  const int count = sortedCategories(face_, order);
  for (int i = 0; i < count; ++i) {
    const int c = order[static_cast<std::size_t>(i)];
    const CategoryRecord* r = face_.category(c);
    // The tag carries the library slot: slot 5 gets kCategoryMenuTag + 5, whatever its place in
    // the sorted menu.
    auto* sub = new ChoiceMenu(categoryMenu_->getViewSize(), this, layout::kCategoryMenuTag + c);
    for (int s = 0; s < std::clamp(r->subcategoryCount, 0, 64); ++s)
      if (const SubcategoryRecord* sr = face_.subcategory(c, s))
        sub->addEntry(nameOf(sr->name).data());
    categoryMenu_->addEntry(sub, nameOf(r->name).data());
    // Gives up the reference that came with new; this has to wait until addEntry has taken the
    // submenu in.
    sub->forget();
  }
}

}  // namespace korval
