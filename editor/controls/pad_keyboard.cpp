/*
 * Plays keys from one mouse and loads them from dropped rows. Both paths find their key through
 * keyAtPoint, which searches the table that addKey fills, so keys must be registered before either
 * works. A press or drag goes through hold and letGo, which keep at most one key held and report
 * each change; a drop marks keys as loaded and hands the item to the drop target. Keys are
 * borrowed pointers and are not deleted here.
 */
#include "editor/controls/pad_keyboard.h"

#include <algorithm>

#include "editor/controls/drag_message.h"
#include "host/gui/bitmap.h"
#include "host/gui/frame.h"

namespace korval {

// --- KeyButton ---

KeyButton::KeyButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                     CBitmap* picture)
    : COnOffButton(size, listener, tag, picture) {
  mouseEnabled = false;  // the keyboard takes the mouse for its keys
  transparencyEnabled = true;
  // Each state takes a third of the picture, its up row followed by its down row, so setState
  // moves the source by two rows in a six-row picture.
  statePitch_ = picture ? picture->getHeight() / 3 : 0;
}

KeyButton::~KeyButton() = default;

void KeyButton::setPictureOffsetX(int x) {
  pictureX_ = x;
  setDirty();
}

// The two links serve different ends: the previous key decides which row sourceY picks, while the
// next one is painted again by draw. Either may be null at the ends of the keyboard.
void KeyButton::setWhiteNeighbours(KeyButton* previous, KeyButton* next) {
  previousWhite_ = previous;
  nextWhite_ = next;
}

void KeyButton::clearNeighbours() {
  leftBlack_ = rightBlack_ = previousWhite_ = nextWhite_ = nullptr;
}

void KeyButton::setState(int state) {
  state = std::clamp(state, 0, 2);
  if (state == state_) return;
  state_ = state;
  setDirty();
}

int KeyButton::sourceY() const {
  int keyHeight = size.height();
  int y = state_ * statePitch_ + (isDown() ? keyHeight : 0);
  // A down key whose previous white neighbour is down too shows the row
  // below; for a selected key that row would lie past the picture, so it
  // keeps the row of its own state.
  int shifted = y + keyHeight;
  bool pair = isDown() && previousWhite_ && previousWhite_->isDown();
  int pictureHeight = background ? background->getHeight() : 0;
  // In a picture 600 high with keys of 100, a selected key that is down starts at 500; the shifted
  // row would end at 700, so y stays.
  if (pair && shifted + keyHeight <= pictureHeight) y = shifted;
  return y;
}

void KeyButton::paintPicture(CDrawContext* context) {
  if (background && context)
    background->drawTransparent(context, size, CPoint(pictureX_, sourceY()));
}

void KeyButton::draw(CDrawContext* context) {
  paintPicture(context);
  // The neighbours that are down lie over this key's edges: paint them
  // again on top. Only their picture: whether they still need a draw of
  // their own is not this key's business.
  for (KeyButton* k : {nextWhite_, leftBlack_, rightBlack_})
    if (k && k->isDown()) k->paintPicture(context);
  setDirty(false);
}

// --- PadKeyboard ---

PadKeyboard::PadKeyboard(const CRect& size, CControlListener* listener, std::int32_t tag,
                         KeyboardDropTarget* dropTarget)
    : CControl(size, listener, tag), dropTarget_(dropTarget) {}

PadKeyboard::~PadKeyboard() = default;

void PadKeyboard::draw(CDrawContext*) { setDirty(false); }

bool PadKeyboard::addKey(KeyButton* key) {
  if (!key || count_ >= kMaxKeys) return false;
  const CRect& r = key->getViewSize();
  // Edges are stored relative to the keyboard, as keyAtPoint expects. They are copied once, so a
  // key moved later is still found at its old place.
  keys_[count_] = {r.left - size.left, r.right - size.left, key};
  if (count_ == 0) blackHeight_ = r.height();
  if (r.height() == blackHeight_) ++blackCount_;
  ++count_;
  return true;
}

void PadKeyboard::addKeys(KeyButton* const* keys, int count, bool (*isBlack)(int key)) {
  // The first pass registers the black keys and the second the white ones, which gives addKey its
  // black height from the first key.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < count; ++k)
      if (isBlack(k) == (pass == 0)) addKey(keys[k]);
  KeyButton* previous = nullptr;
  for (int k = 0; k < count; ++k) {
    if (isBlack(k)) continue;
    KeyButton* next = nullptr;
    // Skips black keys to find the next white one. Where two white keys touch, as E and F do, the
    // black links between them stay null. White entries must not be null, as they are called
    // directly.
    for (int j = k + 1; j < count && !next; ++j)
      if (!isBlack(j)) next = keys[j];
    keys[k]->setWhiteNeighbours(previous, next);
    if (k > 0 && isBlack(k - 1)) keys[k]->setLeftBlackNeighbour(keys[k - 1]);
    if (k + 1 < count && isBlack(k + 1)) keys[k]->setRightBlackNeighbour(keys[k + 1]);
    previous = keys[k];
  }
}

KeyButton* PadKeyboard::keyAtPoint(const CPoint& where, float& velocity) const {
  velocity = 0.0f;
  if (count_ == 0 || where.y < 0 || where.y >= size.height()) return nullptr;
  auto search = [&](bool black) -> KeyButton* {
    for (int i = 0; i < count_; ++i) {
      const KeyPlace& k = keys_[i];
      bool isBlack = k.key->getHeight() == blackHeight_;
      // Both edges count as inside, so on a column shared by two keys of one colour the key
      // registered first wins.
      if (isBlack == black && where.x >= k.left && where.x <= k.right) return k.key;
    }
    return nullptr;
  };
  if (where.y < blackHeight_) {
    if (KeyButton* k = search(true)) {
      // Velocity grows downwards over the key's own length: with black keys 60 high, y 30 gives
      // 0.5 on a black key, but 0.3 on a white one in a keyboard 100 high.
      velocity = static_cast<float>(where.y) / static_cast<float>(blackHeight_);
      return k;
    }
  }
  velocity = static_cast<float>(where.y) / static_cast<float>(size.height());
  return search(false);
}

KeyButton* PadKeyboard::keyForIndex(int index) const {
  for (int i = 0; i < count_; ++i)
    if (keys_[i].key->getTag() == kFirstKeyTag + index) return keys_[i].key;
  return nullptr;
}

void PadKeyboard::hold(KeyButton* key, float velocity) {
  // The old key's release is reported before the new key's press, so the two notes do not overlap.
  letGo();
  if (!key) return;
  held_ = key;
  heldVelocity_ = velocity;
  // The velocity is added, not set, and kept in heldVelocity_ so that letGo can take the same
  // amount off again.
  key->setValue(key->getValue() + velocity);
  key->redraw();
  if (CControlListener* l = key->getListener()) l->valueChanged(frameContext(), key);
}

void PadKeyboard::letGo() {
  KeyButton* key = held_;
  if (!key) return;
  // Cleared before the listener is called, so a letGo made from inside that call finds nothing to
  // release twice.
  held_ = nullptr;
  // Back to exactly 0, whatever rounding the rise and the fall left.
  float v = key->getValue() - heldVelocity_;
  key->setValue(v > 1e-6f ? v : 0.0f);
  key->redraw();
  if (CControlListener* l = key->getListener()) l->valueChanged(frameContext(), key);
}

CMouseEventResult PadKeyboard::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (held_) return kMouseEventHandled;
  // The first key is found the same way as during a drag. The mouse is captured even if no key was
  // hit, so the drag can still slide onto one.
  onMouseMoved(where, buttons);
  return kMouseEventCapture;
}

CMouseEventResult PadKeyboard::onMouseMoved(CPoint& where, int) {
  if (!size.pointInside(where)) return kMouseEventHandled;
  float velocity = 0.0f;
  CPoint relative(where.x - size.left, where.y - size.top);
  KeyButton* key = keyAtPoint(relative, velocity);
  // Moving within the held key does not strike it again, and moving off the keys leaves it
  // sounding until the release.
  if (key && key != held_) hold(key, velocity);
  return kMouseEventHandled;
}

CMouseEventResult PadKeyboard::onMouseUp(CPoint&, int buttons) {
  if (!(buttons & kLButton)) letGo();
  return kMouseEventHandled;
}

void PadKeyboard::onMouseCancel() { letGo(); }

int PadKeyboard::notify(CView*, void* message) {
  DragMessage* m = asDragMessage(message);
  if (!m) return 0;
  if (m->kind == kDragOver) {
    m->accept = m->type != 0 ? 1 : 0;
    return 1;
  }
  if (m->kind != kDragDrop || !m->item) return 0;
  if (m->type == 1) {
    // A whole subcategory fills the keys from the first, as far as it and
    // the keyboard reach.
    int category = dropTarget_ ? dropTarget_->chosenCategory() : -1;
    // A missing drop target also ends here, as it gives -1, so the loop below can use dropTarget_
    // unchecked.
    if (category < 0) return 1;
    int samples = std::min(dropTarget_->sampleCount(category, *m->item), 24);
    for (int i = 0; i < samples; ++i) {
      dropTarget_->assignPadFromLibrary(kFirstKitNote + i, category, *m->item, i);
      if (KeyButton* k = keyForIndex(i)) k->setState(KeyButton::kLoaded);
    }
    return 1;
  }
  if (m->type == 2 || m->type == 3) {
    float velocity = 0.0f;
    // The drop point is in window pixels and is made relative first; the velocity is not used.
    KeyButton* key = keyAtPoint(CPoint(m->dropX - size.left, m->dropY - size.top), velocity);
    if (!key) return 1;
    key->setState(KeyButton::kLoaded);
    if (dropTarget_) dropTarget_->assignPadFromPreview(key->note(), *m->item);
    return 1;
  }
  return 1;
}

}  // namespace korval
