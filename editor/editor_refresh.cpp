// The refresh operations: the controls brought in line with the current
// pad's parameters and sample record, the info line and the keys.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/player_editor.h"
#include "editor/text_conversions.h"

namespace korval {

// Copies the current pad's parameters into the controls. Slots without a control are null and
// skipped; with no current pad the controls keep what they show.
void PlayerEditor::refreshParameterControls() {
  if (currentPad_ < 0) return;
  for (int n = 0; n < kSlotParameterCount; ++n) {
    const float v = shown(currentPad_, static_cast<SlotParameter>(n));
    if (CControl* c = parameterControls_[static_cast<std::size_t>(n)]) {
      c->setValue(v);
      c->setDirty();
    }
  }
  // The snap menu shows a fraction of its real entries, not an entry number.
  if (snapMenu_) snapMenu_->setNormalizedValue(shown(currentPad_, Quantize));
  ButtonGroup& g = groups_[0];
  if (g.count > 0) {
    const float v = shown(currentPad_, PlaybackMode);
    g.value = v;
    // The reverse of the fraction made in updateGroups. With two buttons, 1 picks the second and
    // anything from 0 up to 1 truncates to the first.
    const int on = static_cast<int>(static_cast<float>(g.count - 1) * v);
    for (int i = 0; i < g.count; ++i) {
      ToggleButton* b = g.members[static_cast<std::size_t>(i)];
      b->setValue(i == on ? 1.0f : 0.0f);
      b->setMouseEnabled(i != on);
      b->setDirty();
    }
  }
}

void PlayerEditor::refreshTempoEdits() {
  if (currentPad_ < 0 || !tempoEdit_) return;
  const PadSource s = face_.padSource(currentPad_);
  char text[32];
  showTempo(s.tempo, text);
  tempoEdit_->setText(text);
  showWhole(s.semitones, text);
  semitoneEdit_->setText(text);
  showWhole(s.fine, text);
  fineEdit_->setText(text);
  buttons_[kFormantsButton]->setValue(s.formants ? 1.0f : 0.0f);
  buttons_[kFormantsButton]->setDirty();
}

// Brings lock, loop points, direction, bar count and snap in line with the current pad. Without an
// entry or a sample rate above 0 the bar count stays as it was.
void PlayerEditor::refreshLoopDisplay() {
  if (currentPad_ < 0 || !loopDisplay_) return;
  auto p = [&](SlotParameter n) { return shown(currentPad_, n); };
  loopDisplay_->setLock(p(Lock) >= 0.5f);
  loopDisplay_->setStart(p(Start));
  loopDisplay_->setEnd(p(End));
  loopDisplay_->setReverse(p(Reverse) >= 0.5f);
  if (const SampleEntry* entry = face_.padEntry(currentPad_); entry && entry->sampleRate > 0) {
    const PadSource s = face_.padSource(currentPad_);
    // Frames to seconds to beats to bars of four beats: 88200 frames at 44100 are 2 seconds, at
    // tempo 120 that is 4 beats, so 1 bar.
    const double bars =
        static_cast<double>(entry->length) / entry->sampleRate * s.tempo / 60.0 / 4.0;
    // The nearest whole number of bars, at least one: a one-bar loop is
    // one bar, so a 1/4 snap steps by a quarter of the ring. A damaged
    // tempo gives any number, NaN among them: one bar then.
    loopDisplay_->setBars(std::isfinite(bars)
                              ? static_cast<float>(std::clamp(std::nearbyint(bars), 1.0,
                                                              double{LoopDisplay::kMostBars}))
                              : 1.0f);
  }
  loopDisplay_->setSnapFromQuantize(p(Quantize));
  loopDisplay_->setDirty();
}

// Each name is cut to 24 characters. A category without a subcategory record shows an empty second
// half.
void PlayerEditor::refreshInfoLine() {
  const CategoryRecord* c = face_.libraryOpen() ? face_.category(face_.browsedCategory()) : nullptr;
  const SubcategoryRecord* s =
      c ? face_.subcategory(face_.browsedCategory(), face_.browsedSubcategory()) : nullptr;
  if (c)
    std::snprintf(infoText_, sizeof(infoText_), "%.24s / %.24s", c->name, s ? s->name : "");
  else
    std::snprintf(infoText_, sizeof(infoText_), "%s", "NO ZSN-FILE LOADED!");
  if (infoLine_) infoLine_->setDirty();
}

// Marks loaded pads but never clears a key, and a selected key whose pad is loaded loses its
// selected look. resetKeyStates is the one that also sets keys to empty.
void PlayerEditor::refreshKeyMarks() {
  for (int k = 0; k < layout::kKeyCount; ++k)
    if (KeyButton* key = keys_[static_cast<std::size_t>(k)];
        key && face_.padSource(kFirstKitPad + k).sampleRef.category != kNoSample)
      key->setState(KeyButton::kLoaded);
}

// Resets one key by its index from 0, not by its pad number; any negative value resets all keys.
void PlayerEditor::resetKeyStates(int key) {
  for (int k = 0; k < layout::kKeyCount; ++k) {
    if (key >= 0 && k != key) continue;
    if (KeyButton* b = keys_[static_cast<std::size_t>(k)])
      b->setState(face_.padSource(kFirstKitPad + k).sampleRef.category != kNoSample
                      ? KeyButton::kLoaded
                      : KeyButton::kEmpty);
  }
}

void PlayerEditor::refreshAll() {
  refreshParameterControls();
  refreshTempoEdits();
  refreshLoopDisplay();
  refreshInfoLine();
  refreshKeyMarks();
}

// Makes a pad current and shows it; numbers out of range become -1, meaning none. Before the loop
// display exists only the number is recorded, here and in the channel.
void PlayerEditor::selectPad(int pad) {
  if (pad < -1 || pad >= kPadCount) pad = -1;
  if (!loopDisplay_) {
    currentPad_ = pad;
    face_.channel().setCurrentPad(pad);
    return;
  }
  const SampleEntry* entry = pad >= 0 ? face_.padEntry(pad) : nullptr;
  if (entry && entry->data && entry->length > 0) {
    const std::int16_t* left = entry->data;
    // The right channel starts one channel stride after the left in the same block; a mono sample
    // passes null.
    const std::int16_t* right = entry->stereo() ? entry->data + entry->channelStride() : nullptr;
    loopDisplay_->setWaveform(left, right, entry->length);
    loopDisplay_->setStart(shown(pad, Start));
    loopDisplay_->setEnd(shown(pad, End));
  } else {
    loopDisplay_->clearWaveform();
    loopDisplay_->setStart(0.0f);
    loopDisplay_->setEnd(1.0f);
  }
  loopDisplay_->dropPicture();
  // Set before the refreshes, which read currentPad_ and not the argument. For -1 they return at
  // once, so the cleared display keeps its 0 to 1 range.
  currentPad_ = pad;
  face_.channel().setCurrentPad(pad);
  refreshParameterControls();
  refreshTempoEdits();
  refreshLoopDisplay();
}

}  // namespace korval
