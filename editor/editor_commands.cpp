// The command handler: what each control's report does to the instrument
// and to the other controls.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/player_editor.h"
#include "editor/text_conversions.h"
#include "host/gui/frame.h"

namespace korval {

namespace {

// How long a button shows its pressed look before its command runs.
constexpr int kPressedLook = 150;

}  // namespace

// The pads an edit applies to. With Alt held it is every pad, those below kFirstKitPad included;
// otherwise the selected keys' pads plus the current pad, which may itself be a preview pad. With
// no key selected and currentPad_ at -1 the mask is empty, and the loops over it write nothing.
std::array<bool, kPadCount> PlayerEditor::padMask() const {
  std::array<bool, kPadCount> mask{};
  if (frame && (frame->getMouseButtons() & kAlt)) {
    mask.fill(true);
    return mask;
  }
  for (int k = 0; k < layout::kKeyCount; ++k) {
    const KeyButton* key = keys_[static_cast<std::size_t>(k)];
    if (key && key->getState() == KeyButton::kSelected)
      mask[static_cast<std::size_t>(kFirstKitPad + k)] = true;
  }
  if (currentPad_ >= 0) mask[static_cast<std::size_t>(currentPad_)] = true;
  return mask;
}

// Makes the reporting button its group's one choice; a control that is in no group changes nothing
// here. The chosen button stops taking the mouse, so a second press cannot toggle it off and leave
// the group without a choice, and the others take it again.
void PlayerEditor::updateGroups(CControl* control) {
  for (ButtonGroup& g : groups_) {
    for (int i = 0; i < g.count; ++i) {
      if (g.members[static_cast<std::size_t>(i)] != control) continue;
      for (int j = 0; j < g.count; ++j) {
        ToggleButton* other = g.members[static_cast<std::size_t>(j)];
        if (j == i) continue;
        other->setValue(0.0f);
        other->setMouseEnabled(true);
        other->setDirty();
      }
      control->setMouseEnabled(false);
      // The choice as a fraction: of two buttons the first gives 0 / 1 = 0 and the second 1 / 1 =
      // 1. A group of one would divide by zero and gets 0 instead.
      g.value = g.count > 1 ? static_cast<float>(i) / static_cast<float>(g.count - 1) : 0.0f;
    }
  }
}

// Sends each report on by its control's tag. updateGroups has to run first, because
// parameterEdited reads the group's value. Reports that come while opened_ is false are dropped.
void PlayerEditor::valueChanged(CDrawContext* context, CControl* control) {
  (void)context;
  if (!control || !opened_) return;
  updateGroups(control);
  const int tag = control->getTag();
  const float value = control->getValue();
  if (tag >= 0 && tag < kSlotParameterCount) {
    parameterEdited(tag, value);
  } else if (tag >= layout::kFirstKeyTag && tag <= layout::kLastKeyTagAccepted) {
    keyChanged(tag, value);
  } else if (tag >= layout::kCategoryMenuTag && tag <= layout::kLastSubmenuTag) {
    // The category menu itself reports the submenu the choice was made in.
    int entry = -1;
    // Here entry receives the position inside the submenu. A submenu tagged kCategoryMenuTag + 3
    // means category 3. If the choice lies in the top menu itself there is no subcategory to load,
    // and nothing happens.
    COptionMenu* chosen = categoryMenu_->getLastItemMenu(entry);
    if (control == categoryMenu_ && chosen && chosen != categoryMenu_)
      chooseSubcategory(chosen->getTag() - layout::kCategoryMenuTag, entry);
    else if (control != categoryMenu_)
      chooseSubcategory(tag - layout::kCategoryMenuTag, static_cast<int>(value));
  } else {
    switch (tag) {
      case layout::kNewTag:
        newKit();
        break;
      case layout::kLoadTag:
        face_.loadProgramCommand();
        // The button is a toggle, so without this it would go on showing its pressed frame after
        // the command has returned.
        control->setValue(0.0f);
        control->setDirty();
        break;
      case layout::kSaveTag:
        face_.saveProgramCommand();
        control->setValue(0.0f);
        control->setDirty();
        break;
      case layout::kProcessTag:
        processPads();
        break;
      case layout::kLoopDisplayTag:
        if (currentPad_ >= 0) {
          // The loop points of the display go to all masked pads, not just the one it shows, so
          // selected keys follow the current pad.
          const auto mask = padMask();
          for (int pad = 0; pad < kPadCount; ++pad) {
            if (!mask[static_cast<std::size_t>(pad)]) continue;
            face_.writeParameter(parameterIndex(pad, Start), loopDisplay_->getStart());
            face_.writeParameter(parameterIndex(pad, End), loopDisplay_->getEnd());
          }
        }
        break;
      case layout::kContentListTag:
        contentListClicked();
        break;
      case layout::kSamplesListTag:
        samplesListClicked();
        break;
      case layout::kUpTag:
        upClicked();
        break;
      case layout::kPanelBarTag:
        togglePanel();
        break;
      default:
        // The about spots, radar, formants and the edits act when read.
        break;
    }
  }
  postUpdate();
}

void PlayerEditor::parameterEdited(int tag, float value) {
  // Whichever button of the group is pressed reports 1, so the value alone cannot tell them apart;
  // the group's fraction can.
  if (tag == PlaybackMode) value = groups_[0].value;
  if (tag == Quantize) {
    // The parameter holds the menu's choice as a fraction, so the entry number that came in with
    // the report is replaced before anything is written.
    value = snapMenu_->getNormalizedValue();
    if (currentPad_ >= 0) face_.writeParameter(parameterIndex(currentPad_, Quantize), value);
    loopDisplay_->setSnapFromQuantize(value);
    loopDisplay_->setStart(loopDisplay_->snapValue(loopDisplay_->getStart()));
    loopDisplay_->setEnd(loopDisplay_->snapValue(loopDisplay_->getEnd()));
    loopDisplay_->setDirty();
  }
  if (tag == Lock) loopDisplay_->setLock(value == 1.0f);
  if (tag == Reverse) loopDisplay_->setReverse(value == 1.0f);
  const auto mask = padMask();
  for (int pad = 0; pad < kPadCount; ++pad)
    if (mask[static_cast<std::size_t>(pad)])
      face_.writeParameter(parameterIndex(pad, static_cast<SlotParameter>(tag)), value);
}

// A press sounds the note, updates the key selection and makes the pad current; a release queues
// level 0 and leaves the selection alone. The note is queued first so that it does not wait for
// showPadInBrowser, which may have to load samples.
void PlayerEditor::keyChanged(int tag, float value) {
  // Tag 382, the first key, gives pad 24 and tag 405 gives pad 47.
  const int pad = tag - 358;
  const int note = pad + kFirstPadNote;
  face_.queueNote(note, value > 0.0f ? value : 0.0f);
  if (value > 0.0f && pad >= kFirstKitPad && pad < kPadCount) {
    const int m = modifiers();
    // Without Ctrl the old selection is dropped first; with Ctrl the press adds to it, also when
    // Shift selects a range.
    if (!(m & kControl)) resetKeyStates(-1);
    if (m & kShift) {
      // The range runs either way: anchor 30 and pad 26 select pads 26 to 30, which are keys 2 to
      // 6. The anchor stays put, so another Shift press spans from the same key.
      const int from = std::min(rangeAnchor_, pad), to = std::max(rangeAnchor_, pad);
      for (int p = from; p <= to; ++p)
        keys_[static_cast<std::size_t>(p - kFirstKitPad)]->setState(KeyButton::kSelected);
    } else if (m & kControl) {
      KeyButton* key = keys_[static_cast<std::size_t>(pad - kFirstKitPad)];
      // Ctrl toggles: a key already selected goes back to loaded or empty, depending on what its
      // pad holds.
      if (key->getState() == KeyButton::kSelected)
        resetKeyStates(pad - kFirstKitPad);
      else
        key->setState(KeyButton::kSelected);
      rangeAnchor_ = pad;
    } else if (m & kAlt) {
      showPadInBrowser(pad);
    }
    face_.channel().notePlayed(note);
  }
  // A key that is not a kit pad's (the handler takes tags up to 429)
  // sounds its note but shows nothing.
  if (pad < kPadCount) selectPad(pad);
}

// Opens the browser at the place the pad's sample came from. A pad without a library sample leaves
// the browser as it is. The subcategory is loaded before refreshInfoLine, which asks the
// instrument what is being browsed.
void PlayerEditor::showPadInBrowser(int pad) {
  const PadSource source = face_.padSource(pad);
  if (source.sampleRef.category == kNoSample) return;
  const int category = source.sampleRef.category;
  const int subcategory = source.sampleRef.subcategory;
  face_.loadSubcategory(category, subcategory);
  browser_.chosenCategory = category;
  browser_.chosenSubcategory = subcategory;
  browser_.subcategorySelection = subcategory;
  listSubcategories(category);
  browser_.sampleSelection = source.sampleRef.sample == kNoSample ? -1 : source.sampleRef.sample;
  listSamples(category, subcategory);
  refreshInfoLine();
}

void PlayerEditor::chooseSubcategory(int category, int subcategory) {
  face_.loadSubcategory(category, subcategory);
  browser_.chosenCategory = category;
  browser_.chosenSubcategory = subcategory;
  browser_.subcategorySelection = subcategory;
  listSubcategories(category);
  // The old selection belonged to another list of samples, so none is carried over.
  browser_.sampleSelection = -1;
  listSamples(category, subcategory);
  refreshInfoLine();
}

// A single click just stores the scroll and selection of the level shown. A double click goes one
// level down: from a category to its subcategories, or from a subcategory to its samples, which
// are then loaded too.
void PlayerEditor::contentListClicked() {
  BrowserList* list = contentList_;
  const bool categories = list->getMode() == BrowserList::kCategories;
  switch (list->getClickType()) {
    case BrowserList::kClick:
      if (categories) {
        browser_.categoryScroll = list->getScroll();
        browser_.categorySelection = list->getSelection();
      } else {
        browser_.subcategoryScroll = list->getScroll();
        browser_.subcategorySelection = list->getSelection();
      }
      break;
    case BrowserList::kDoubleClick: {
      const int item = list->getSelection();
      if (item < 0 || item >= list->rowCount()) break;
      if (categories) {
        browser_.categoryScroll = list->getScroll();
        browser_.categorySelection = item;
        // A row's place in the list and its number in the library are kept apart: the selection
        // holds the former, the chosen category the latter.
        browser_.chosenCategory = list->rowIndex(item);
        browser_.subcategoryScroll = 0;
        browser_.subcategorySelection = -1;
        browser_.sampleSelection = -1;
        listSubcategories(browser_.chosenCategory);
      } else {
        browser_.sampleSelection = -1;
        browser_.chosenSubcategory = list->rowIndex(item);
        browser_.subcategorySelection = item;
        listSamples(browser_.chosenCategory, browser_.chosenSubcategory);
        // The preview pads are about to get other samples, so no pad stays current. The channel's
        // copy changes along with currentPad_, because regionEdited compares against that copy.
        currentPad_ = -1;
        face_.channel().setCurrentPad(-1);
        face_.loadSubcategory(browser_.chosenCategory, browser_.chosenSubcategory);
        refreshInfoLine();
      }
      break;
    }
    default:
      break;
  }
}

void PlayerEditor::samplesListClicked() {
  BrowserList* list = samplesList_;
  const int item = list->getSelection();
  if (item < 0 || item >= list->rowCount()) return;
  // The row's index doubles as the number of the preview pad that holds the sample, hence its use
  // for notes and selectPad alike.
  const int row = list->rowIndex(item);
  switch (list->getClickType()) {
    case BrowserList::kClick:
      browser_.sampleSelection = item;
      face_.channel().notePlayed(row + kFirstPadNote);
      selectPad(row);
      resetKeyStates(-1);
      break;
    case BrowserList::kMarkClick:
      // Press and release of the mark form a pair: without the second call the note would get no
      // note-off.
      face_.queueNote(row + kFirstPadNote, 1.0f);
      break;
    case BrowserList::kMarkReleased:
      face_.queueNote(row + kFirstPadNote, 0.0f);
      break;
    case BrowserList::kDoubleClick:
      for (int pad = kFirstKitPad; pad < kPadCount; ++pad) {
        // Looks for the first empty kit pad. With pads 24 and 25 taken, the sample goes to pad 26
        // and key 2 is marked; with a full kit nothing is assigned.
        if (face_.padSource(pad).sampleRef.category != kNoSample) continue;
        face_.assignPadFromPreview(pad + kFirstPadNote, row);
        keys_[static_cast<std::size_t>(pad - kFirstKitPad)]->setState(KeyButton::kLoaded);
        break;
      }
      break;
    default:
      break;
  }
}

void PlayerEditor::upClicked() {
  ToggleButton* up = buttons_[kUpButton];
  up->setDirty();
  // Drawn at once, because the wait that follows holds this thread and the pressed look would
  // otherwise not appear in time.
  frame->drawView(up);
  wait(kPressedLook);
  if (contentList_->getMode() == BrowserList::kSubcategories) {
    browser_.chosenCategory = -1;
    listCategories();
  }
  up->setValue(0.0f);
  up->setDirty();
}

void PlayerEditor::togglePanel() {
  // The bar's press look is the kit's: it toggles on the click and the
  // window follows at once, so the host's thread is never held while the
  // mouse stays down.
  expanded_ = !expanded_;
  const int height = expanded_ ? layout::kExpandedHeight : layout::kCollapsedHeight;
  CRect bar = panelBar_->getViewSize();
  // The bar sits on the window's lower edge: 547 to 579 when expanded, 362 to 394 when collapsed.
  // Its mouse area moves with it, or clicks would still be taken at the old place.
  bar.bottom = height;
  bar.top = height - layout::kPanelBarHeight;
  panelBar_->setViewSize(bar);
  panelBar_->setMouseableArea(bar);
  panelBar_->setValue(0.0f);
  panelBar_->setDirty();
  showLowerPanel(expanded_);
  rect.bottom = static_cast<std::int16_t>(height);
  frame->setSize(layout::kWidth, height);
  frame->redraw();
}

void PlayerEditor::newKit() {
  ToggleButton* button = buttons_[kNewButton];
  frame->drawView(button);
  face_.clearKitPads();
  loopDisplay_->clearWaveform();
  loopDisplay_->setStart(0.0f);
  loopDisplay_->setEnd(1.0f);
  loopDisplay_->dropPicture();
  currentPad_ = -1;
  face_.channel().setCurrentPad(-1);
  refreshParameterControls();
  refreshTempoEdits();
  refreshLoopDisplay();
  for (KeyButton* key : keys_) key->setState(KeyButton::kEmpty);
  wait(kPressedLook);
  button->setValue(0.0f);
  button->setDirty();
}

void PlayerEditor::processPads() {
  int m = modifiers();
  // A right click counts as Ctrl with the left button, so it too picks stretch mode 3. The
  // modifiers are read before the wait, so letting go of Ctrl during it changes nothing.
  if (m & kRButton) m |= kControl | kLButton;
  ToggleButton* button = buttons_[kProcessButton];
  frame->drawView(button);
  wait(kPressedLook);

  PadPreparation preparation{};
  preparation.tempo = readTempo(tempoEdit_->getText());
  preparation.semitones = readWhole(semitoneEdit_->getText(), -12, 12);
  preparation.fine = readWhole(fineEdit_->getText(), -50, 50);
  preparation.formants = buttons_[kFormantsButton]->getValue() >= 0.5f;
  preparation.stretchMode = (m & kControl) ? 3 : 1;
  const auto mask = padMask();
  // The face takes a plain array by reference, which a std::array does not convert to.
  bool plain[kPadCount];
  for (int pad = 0; pad < kPadCount; ++pad) plain[pad] = mask[static_cast<std::size_t>(pad)];
  face_.processPads(plain, preparation);

  // The prepared pad may play another cache entry, so selecting it again fetches its waveform,
  // loop points and edit texts anew.
  if (currentPad_ >= 0) selectPad(currentPad_);
  button->setValue(0.0f);
  button->setDirty();
}

}  // namespace korval
