// The editor's window: its pictures, its controls built from the layout
// table, the lower panel that joins and leaves the frame, and the idle
// call that shows what the audio side published.
#include "editor/player_editor.h"

#include <cstring>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"
#include "host/gui/ui_scale.h"
#include "program/parameter_table.h"

namespace korval {

namespace {

using layout::Box;
using layout::place;

CRect rectOf(const Box& b) { return CRect(b.left, b.top, b.right, b.bottom); }
CRect rectOf(std::string_view name) { return rectOf(place(name).box); }
CPoint topLeft(std::string_view name) {
  const Box b = place(name).box;
  return CPoint(b.left, b.top);
}

// A fader's place in the editor's fader table: cutoff, resonance, attack,
// release, volume.
constexpr std::array<std::string_view, PlayerEditor::kFaderCount> kFaderNames{
    "cutoff", "resonance", "attack", "release", "volume"};
// The order must match ButtonIndex, since buildControls stores button i in buttons_[i]. The last
// five, kUpButton to kRadarButton, must also stay together at the end: showLowerPanel and
// destroyLowerPanel walk them as one range.
constexpr std::array<std::string_view, PlayerEditor::kButtonCount> kButtonNames{
    "filter on/off", "loop", "one shot", "reverse", "lock", "process",
    "formants",      "up",   "new",      "load",    "save", "radar"};

// The play position is redrawn at most every 50 ms.
constexpr std::uint32_t kRepaintInterval = 50;

}  // namespace

PlayerEditor::PlayerEditor(EditorHost* host, EditorFace& face)
    : AEffGUIEditor(host), face_(face) {
  // The fields run top, left, bottom, right, so the height comes before the width. open changes
  // only the bottom.
  rect = {0, 0, static_cast<std::int16_t>(layout::kCollapsedHeight),
          static_cast<std::int16_t>(layout::kWidth)};
  browser_.categorySelection = -1;
  // A host may size its window from the rectangle before it opens ours.
  setUiScale(detectUiScale(true));
}

// The controls hold this object as their listener, so an open window has to go before the object
// does.
PlayerEditor::~PlayerEditor() {
  if (frame) close();
}

// Returns a borrowed pointer, null for an id outside the table and for every id while the window
// is closed.
CBitmap* PlayerEditor::picture(int id) const {
  const int i = id - layout::kFirstPicture;
  if (i < 0 || i >= layout::kPictureCount) return nullptr;
  return pictures_[static_cast<std::size_t>(i)];
}

// Each new bitmap starts with one reference, which pictures_ holds. The slots are overwritten
// without a forget, so they must be empty on entry; open ensures this by closing first.
void PlayerEditor::loadPictures() {
  for (int i = 0; i < layout::kPictureCount; ++i) {
    auto* b = new CBitmap(layout::kFirstPicture + i);
    b->setTransparentColor(kMagentaCColor);
    pictures_[static_cast<std::size_t>(i)] = b;
  }
}

// Drops only the editor's own reference to each picture. Clearing the slots makes picture return
// null and a second call harmless.
void PlayerEditor::releasePictures() {
  for (CBitmap*& b : pictures_) {
    if (b) b->forget();
    b = nullptr;
  }
}

int PlayerEditor::sampleCount(int category, int subcategory) const {
  const SubcategoryRecord* s = face_.subcategory(category, subcategory);
  return s ? s->sampleCount : 0;
}

// Notes count from kFirstPadNote and pads from 0, hence the subtraction. When the changed pad is
// the one on show, it is selected again so that the controls follow its new contents.
void PlayerEditor::assignPadFromLibrary(int note, int category, int subcategory, int sample) {
  face_.assignPadFromLibrary(note, category, subcategory, sample);
  refreshKeyMarks();
  if (currentPad_ == note - kFirstPadNote) selectPad(currentPad_);
}

void PlayerEditor::assignPadFromPreview(int note, int sourcePad) {
  face_.assignPadFromPreview(note, sourcePad);
  refreshKeyMarks();
  if (currentPad_ == note - kFirstPadNote) selectPad(currentPad_);
}

void PlayerEditor::setParameter(std::int32_t index, float value) {
  (void)index;
  (void)value;
  if (opened_) postUpdate();
}

bool PlayerEditor::open(void* parentWindow) {
  // Opening twice in a row first tears down the old window; otherwise the new controls and
  // pictures would overwrite the only pointers to the old ones.
  if (frame) close();
  // Pictures come before buildControls, which hands their pointers to the controls as it creates
  // them.
  loadPictures();
  // expanded_ outlives the window, so an editor closed with its lower panel showing opens again at
  // 579 high instead of 394.
  const int height = expanded_ ? layout::kExpandedHeight : layout::kCollapsedHeight;
  rect.bottom = static_cast<std::int16_t>(height);
  AEffGUIEditor::open(parentWindow);
  // The scale is the desktop's as the window opens; the host reads the
  // rectangle again after open.
  setUiScale(detectUiScale(parentWindow != nullptr));
  frame = new CFrame(CRect(0, 0, layout::kWidth, height), parentWindow, this, getUiScale());
  frame->setBackground(picture(layout::kBackgroundPicture));
  buildControls();

  // Both counters start from their present values, so changes made while the window was closed do
  // not count as new in the first idle; refreshAll below shows them anyway.
  seenRegionCount_ = face_.channel().regionEditCount();
  seenProgramLoadCount_ = face_.channel().programLoadCount();
  opened_ = true;
  // buildControls created the lower controls without adding them to the frame. close left
  // lowerShown_ false, so this adds them exactly when the panel is expanded.
  showLowerPanel(expanded_);

  buttons_[kRadarButton]->setValue(face_.radar());
  face_.channel().setOpen(true);
  face_.channel().notePlayed(-1);
  // close stored this pad in the channel, and buildControls has set currentPad_ to -1 in the
  // meantime.
  selectPad(face_.channel().currentPad());
  refreshAll();
  return true;
}

// Creates the controls of both panels but adds only the upper ones to the frame, which then takes
// them down with itself. The keyboard, its keys, the last five buttons, the output menu and the
// two lists wait for showLowerPanel, and destroyLowerPanel releases them. Controls whose tag is a
// slot parameter are also entered in parameterControls_ under that tag.
void PlayerEditor::buildControls() {
  CBitmap* back = picture(layout::kBackgroundPicture);

  loopDisplay_ =
      new LoopDisplay(rectOf("loop display"), this, layout::kLoopDisplayTag,
                      {picture(layout::kFace1Picture), picture(layout::kFace2Picture),
                       picture(layout::kFace4Picture), picture(layout::kFace8Picture),
                       picture(layout::kFace16Picture), picture(layout::kFace32Picture)},
                      picture(layout::kStartMarkerPicture), picture(layout::kEndMarkerPicture));
  frame->addView(loopDisplay_);
  loopDisplay_->clearWaveform();
  loopDisplay_->setStart(0.0f);
  loopDisplay_->setEnd(1.0f);
  currentPad_ = -1;
  // The edits and parameterControls_ are still null here, so these refreshes must cope with
  // missing controls.
  refreshParameterControls();
  refreshTempoEdits();
  refreshLoopDisplay();

  for (int i = 0; i < kButtonCount; ++i) {
    const layout::Place& p = place(kButtonNames[static_cast<std::size_t>(i)]);
    auto* b = new ToggleButton(rectOf(p.box), this, p.tag, picture(p.picture));
    buttons_[static_cast<std::size_t>(i)] = b;
    if (p.panel == layout::Panel::kUpper) frame->addView(b);
    // Loop and one shot go into group 0 and therefore stay out of parameterControls_. The count
    // relies on close having reset the groups; otherwise a reopened window would append behind
    // stale pointers.
    if (i == kLoopButton || i == kOneShotButton) {
      ButtonGroup& g = groups_[0];
      g.members[static_cast<std::size_t>(g.count++)] = b;
    } else if (p.tag >= 0 && p.tag < kSlotParameterCount) {
      parameterControls_[static_cast<std::size_t>(p.tag)] = b;
    }
  }

  // A parameter's menu lists its entries; "off" stands apart from the
  // snap grids.
  auto menu = [&](std::string_view name, SlotParameter parameter) {
    const layout::Place& p = place(name);
    auto* m = new ChoiceMenu(rectOf(p.box), this, p.tag, back);
    // The back picture is the whole window's background, so the offset is the control's own
    // corner: it then paints the part that lies beneath it.
    m->setBackOffset(topLeft(name));
    m->setFont(kNormalFontVerySmall);
    m->setFontColor(kBlackCColor);
    for (const char* e : parameterRow(parameter).entries) {
      m->addEntry(e);
      // The count is 1 only straight after the first entry, so one "-" row follows it: entries
      // off, A, B give the rows off, -, A, B. Rows of this menu are thus not the same as entry
      // numbers.
      if (parameter == Quantize && m->realEntryCount() == 1) m->addEntry("-");
    }
    return m;
  };
  snapMenu_ = menu("snap", Quantize);
  filterTypeMenu_ = menu("filter type", FilterType);
  filterSlopeMenu_ = menu("filter slope", FilterSlope);
  // The output menu comes from the same helper but is left out here because it belongs to the
  // lower panel.
  for (ChoiceMenu* m : {snapMenu_, filterTypeMenu_, filterSlopeMenu_}) {
    frame->addView(m);
    parameterControls_[static_cast<std::size_t>(m->getTag())] = m;
  }

  for (int i = 0; i < kFaderCount; ++i) {
    const std::string_view name = kFaderNames[static_cast<std::size_t>(i)];
    const layout::Place& p = place(name);
    auto* f =
        new FaderControl(rectOf(p.box), this, p.tag, picture(p.picture), back, topLeft(name), this);
    faders_[static_cast<std::size_t>(i)] = f;
    frame->addView(f);
    parameterControls_[static_cast<std::size_t>(p.tag)] = f;
  }

  auto edit = [&](std::string_view name, const char* text) {
    const layout::Place& p = place(name);
    auto* e = new CTextEdit(rectOf(p.box), this, p.tag, text, back);
    e->setBackOffset(topLeft(name));
    e->setFont(kNormalFontVerySmall);
    e->setFontColor(kBlackCColor);
    e->setBackColor(kWhiteCColor);
    frame->addView(e);
    return e;
  };
  tempoEdit_ = edit("tempo", "120.00");
  semitoneEdit_ = edit("semitones", "0");
  fineEdit_ = edit("fine", "0");
  // Needs all three edits to exist, as it sets a conversion on each. From then on typed text is
  // normalised: a tempo of "300" becomes "240.00" and "15" semitones becomes "12".
  installTextConversions();

  contentList_ = new BrowserList(rectOf("content list"), this, layout::kContentListTag, 6, 1, back,
                                 listHighlight_, listSecond_);
  contentList_->setFont(kNormalFont, 12);
  contentList_->setScrollBar(
      new ListScrollBar(rectOf("content scroll bar"), nullptr, 0, listHighlight_, listSecond_));
  // Drops the reference held since new, leaving the scroll bar to the list. This relies on
  // setScrollBar taking a reference of its own; the drag sources below are handled the same way.
  contentList_->getScrollBar()->forget();
  const CRect dragArea(53, 370, 481, 542);
  contentList_->setDragSource(new ListDragSource(dragArea, picture(layout::kRowMarksPicture)));
  contentList_->getDragSource()->forget();
  // browser_ survives closing, so a reopened window returns to the category last chosen. A
  // negative value means none, and the top list is shown.
  if (browser_.chosenCategory >= 0)
    listSubcategories(browser_.chosenCategory);
  else
    listCategories();

  infoLine_ = new CParamDisplay(rectOf("info line"), back, kNoFrame);
  infoLine_->setBackOffset(topLeft("info line"));
  infoLine_->setFont(kNormalFont);
  infoLine_->setFontColor(kBlackCColor);
  infoLine_->setHoriAlign(kLeftText);
  // The lambda captures nothing, so the editor arrives through the data pointer. It reads
  // infoText_ on each conversion and ignores the control's value.
  infoLine_->setStringConvert(
      [](float, char* out, void* data) {
        std::strcpy(out, static_cast<const PlayerEditor*>(data)->infoText_);
      },
      this);
  frame->addView(infoLine_);
  categoryMenu_ = new ChoiceMenu(rectOf("category menu"), this, layout::kCategoryMenuTag, back);
  categoryMenu_->setBackOffset(topLeft("category menu"));
  categoryMenu_->setFont(kNormalFontBig);
  categoryMenu_->showText(false);
  buildCategoryMenu();
  frame->addView(categoryMenu_);

  // The lamp only displays: it has no listener and takes no mouse, and idle sets its value.
  lamp_ = new COnOffButton(rectOf("activity lamp"), nullptr, layout::kLampTag,
                           picture(layout::kLampPicture));
  lamp_->setMouseEnabled(false);
  frame->addView(lamp_);

  samplesList_ = new BrowserList(rectOf("samples list"), this, layout::kSamplesListTag, 8, 3, back,
                                 listHighlight_, listSecond_);
  samplesList_->setFont(kNormalFont, 10);
  samplesList_->setMarkPicture(picture(layout::kPlayMarkPicture));
  samplesList_->setDragSource(new ListDragSource(dragArea, picture(layout::kRowMarksPicture)));
  samplesList_->getDragSource()->forget();
  listSamples(browser_.chosenCategory, browser_.chosenSubcategory);
  // A newly filled list shows no row as playing. Recording that here makes the next pollVoices
  // mark the rows whose pads are already held.
  shownPlayingRows_.fill(false);

  outputMenu_ = menu("output", Output);
  parameterControls_[Output] = outputMenu_;

  buildKeyboard();

  const Box bar = expanded_ ? place("expanded panel bar").box : place("panel bar").box;
  panelBar_ =
      new COnOffButton(rectOf(bar), this, layout::kPanelBarTag, picture(layout::kPanelBarPicture));
  frame->addView(panelBar_);

  static constexpr std::array<std::string_view, 3> kAboutNames{"about logo", "about title",
                                                               "about badge"};
  for (std::size_t i = 0; i < about_.size(); ++i) {
    auto* a = new AboutSplash(rectOf(kAboutNames[i]), this, layout::kAboutTag,
                              picture(layout::kAboutPicture), rectOf(layout::kAboutDisplay));
    a->setTextLine(1, "Version 1.0", 330, 300, 10, kWhiteCColor, true);
    about_[i] = a;
    frame->addView(a);
  }
}

// Key k stands for pad kFirstKitPad + k and reports under tag kFirstKeyTag + k.
void PlayerEditor::buildKeyboard() {
  keyboard_ = new PadKeyboard(rectOf("keyboard"), this, layout::kKeyboardTag, this);
  for (int k = 0; k < layout::kKeyCount; ++k) {
    const bool black = layout::isBlackKey(k);
    auto* key =
        new KeyButton(rectOf(layout::keyBox(k)), this, layout::kFirstKeyTag + k,
                      picture(black ? layout::kBlackKeysPicture : layout::kWhiteKeysPicture));
    if (!black) key->setPictureOffsetX(layout::whiteKeyShape(k));
    keys_[static_cast<std::size_t>(k)] = key;
  }
  // Black keys first: where a black key overlaps a white one, it wins.
  keyboard_->addKeys(keys_.data(), layout::kKeyCount, layout::isBlackKey);
}

void PlayerEditor::showLowerPanel(bool show) {
  // lowerShown_ records whether the views are in the frame, so a repeated call neither adds nor
  // removes a view twice.
  if (!frame || lowerShown_ == show) return;
  lowerShown_ = show;
  if (show) {
    frame->addView(keyboard_);
    for (KeyButton* k : keys_) frame->addView(k);
    for (int i = kUpButton; i <= kRadarButton; ++i)
      frame->addView(buttons_[static_cast<std::size_t>(i)]);
    frame->addView(outputMenu_);
    frame->addView(contentList_);
    frame->addView(samplesList_);
  } else {
    // Removal must leave the controls alive: the pointers are kept so that the panel can come
    // back, and destroyLowerPanel drops the references later.
    frame->removeView(samplesList_);
    frame->removeView(contentList_);
    frame->removeView(outputMenu_);
    for (int i = kRadarButton; i >= kUpButton; --i)
      frame->removeView(buttons_[static_cast<std::size_t>(i)]);
    for (KeyButton* k : keys_) frame->removeView(k);
    frame->removeView(keyboard_);
  }
}

// Call only after showLowerPanel(false), or the frame would keep views that are released here.
void PlayerEditor::destroyLowerPanel() {
  // All links between keys are cut before the first key is released, so no key can reach a
  // neighbour that is already gone.
  for (KeyButton* k : keys_)
    if (k) k->clearNeighbours();
  for (KeyButton*& k : keys_) {
    if (k) k->forget();
    k = nullptr;
  }
  auto drop = [](auto*& view) {
    if (view) view->forget();
    view = nullptr;
  };
  drop(keyboard_);
  drop(contentList_);
  drop(samplesList_);
  drop(outputMenu_);
  for (int i = kUpButton; i <= kRadarButton; ++i) drop(buttons_[static_cast<std::size_t>(i)]);
}

// The order matters: save what lives in controls, end mouse, modal and focus handling while the
// views still exist, take the lower panel out and release it, let the base class take down the
// frame with the upper controls, then clear the pointers. Pictures go last because the controls
// draw with them.
void PlayerEditor::close() {
  if (!frame) return;
  opened_ = false;
  face_.channel().setOpen(false);
  // The radar switch and the current pad are kept on the instrument's side, from where open
  // restores them.
  face_.setRadar(buttons_[kRadarButton] ? buttons_[kRadarButton]->getValue() : face_.radar());
  face_.channel().setCurrentPad(currentPad_);
  frame->cancelMouse();
  if (CView* modal = frame->getModalView()) modal->looseFocus();
  frame->setFocusView(nullptr);
  showLowerPanel(false);
  destroyLowerPanel();
  AEffGUIEditor::close();
  // These controls went with the frame, so their pointers would dangle. The lower panel's pointers
  // were already cleared by destroyLowerPanel.
  loopDisplay_ = nullptr;
  buttons_.fill(nullptr);
  snapMenu_ = filterTypeMenu_ = filterSlopeMenu_ = categoryMenu_ = nullptr;
  faders_.fill(nullptr);
  tempoEdit_ = semitoneEdit_ = fineEdit_ = nullptr;
  infoLine_ = nullptr;
  panelBar_ = lamp_ = nullptr;
  about_.fill(nullptr);
  parameterControls_.fill(nullptr);
  for (ButtonGroup& g : groups_) g = ButtonGroup{};
  releasePictures();
}

void PlayerEditor::setCursor(int kind) {
  if (frame) frame->setCursor(kind == 1 ? 1 : 0);
}

int PlayerEditor::modifiers() { return frame ? frame->getMouseButtons() : 0; }

// The parameter flag is taken before opened_ is tested, so it is used up even while the window is
// closed. Voices, radar and position are then polled in that order: the radar may select another
// pad, and the position poll must work with the new one.
void PlayerEditor::idle() {
  // A parameter the host wrote (from any thread) raised the channel's
  // flag; the audio side never calls in here.
  if (face_.channel().takeParameterWrite() && opened_) postUpdate();
  AEffGUIEditor::idle();
  if (!opened_ || !frame) return;
  pollVoices();
  pollRadar();
  pollPlayPosition();
  lamp_->setValue(face_.channel().anyHeld() ? 1.0f : 0.0f);
  lamp_->setDirty();
  const std::int32_t loads = face_.channel().programLoadCount();
  if (loads != seenProgramLoadCount_) {
    // The value read above is stored before refreshing, so a program load that arrives during
    // refreshAll still differs at the next idle.
    seenProgramLoadCount_ = loads;
    refreshAll();
  }
  // What this pass changed goes to the screen now, not at the next call.
  frame->paintIdle();
  frame->present();
}

// Bit r of the mask is preview pad r, shown in row r: a mask of binary 101 marks rows 0 and 2.
// Only rows that differ from what was last shown are touched, and the list is redrawn only if one
// did.
void PlayerEditor::pollVoices() {
  const std::uint64_t held = face_.channel().heldPads();
  bool changed = false;
  for (int r = 0; r < kPreviewPadCount; ++r) {
    const bool playing = (held >> r) & 1u;
    playingRows_[static_cast<std::size_t>(r)] = playing;
    if (playing == shownPlayingRows_[static_cast<std::size_t>(r)]) continue;
    shownPlayingRows_[static_cast<std::size_t>(r)] = playing;
    // The list may have fewer rows than there are preview pads; the state is recorded for the
    // others without marking anything.
    if (r < samplesList_->rowCount())
      samplesList_->setRowMark(r, playing ? BrowserList::kPlayingMark : BrowserList::kSampleMark);
    changed = true;
  }
  if (changed) samplesList_->setDirty();
}

// While the radar button is on, the editor follows the last note played to its pad. Notes outside
// the pads' range, and the pad already on show, change nothing.
void PlayerEditor::pollRadar() {
  const int note = face_.channel().lastNote();
  if (buttons_[kRadarButton]->getValue() <= 0.5f) return;
  if (note < kFirstPadNote || note >= kFirstPadNote + kPadCount) return;
  if (note == currentPad_ + kFirstPadNote) return;
  selectPad(note - kFirstPadNote);
  resetKeyStates(-1);
  // selectPad has just changed currentPad_. Pads below kFirstKitPad have no key on the keyboard,
  // so for them no key is selected.
  if (currentPad_ >= kFirstKitPad)
    keys_[static_cast<std::size_t>(currentPad_ - kFirstKitPad)]->setState(KeyButton::kSelected);
}

// Passes on the play position, -1 when no pad is selected, and rereads the start and end when the
// region counter has moved. The counter is compared for inequality only.
void PlayerEditor::pollPlayPosition() {
  const float position = currentPad_ >= 0 ? face_.channel().playPosition() : -1.0f;
  loopDisplay_->setPlayPosition(position);
  const std::int32_t edits = face_.channel().regionEditCount();
  const bool edited = edits != seenRegionCount_;
  if (edited) {
    seenRegionCount_ = edits;
    if (currentPad_ >= 0) {
      loopDisplay_->setStart(shown(currentPad_, Start));
      loopDisplay_->setEnd(shown(currentPad_, End));
    }
    loopDisplay_->setDirty();
  }
  if (!edited && position < 0.0f) return;
  const std::uint32_t now = getTicks();
  if (now > lastRepaint_ + kRepaintInterval && drawnPosition_ != position) {
    // Advancing by one interval, not to the present time, lets late calls catch up. From 1000, a
    // call at 1070 sets 1050, so the next repaint may come from 1101. A call later than 1100
    // starts afresh from its own time, so a long pause causes no burst.
    lastRepaint_ =
        now > lastRepaint_ + 2 * kRepaintInterval ? now : lastRepaint_ + kRepaintInterval;
    drawnPosition_ = position;
    loopDisplay_->dropPicture();
  }
}

}  // namespace korval
