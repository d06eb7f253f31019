// The pad keyboard: 24 keys (KeyButton) under one invisible control
// (PadKeyboard) that takes the mouse for all of them. A press sounds the
// key under it with a velocity from the height of the press; dragging
// across the keys releases each key before the next one sounds; the
// release (or a cancelled drag) lets the last key go. Every change of a
// key is reported through that key's listener with the key as control:
// value > 0 is a note-on at that velocity, 0 the note-off.
//
// The keyboard also receives browser rows dropped on it (DragMessage):
// it accepts every row but a category, and assigns through the editor's
// KeyboardDropTarget.
// user-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "editor/controls/editor_links.h"
#include "host/gui/controls.h"

namespace korval {

// Key tags run from kFirstKeyTag (kit pad 24, note 60) up.
inline constexpr std::int32_t kFirstKeyTag = 382;
inline constexpr int kFirstKitNote = 60;

class KeyButton : public COnOffButton {
 public:
  enum State : int { kEmpty = 0, kLoaded = 1, kSelected = 2 };

  // `picture` holds six rows (empty up, down, loaded up, down, selected
  // up, down) of keys as high as `size`; its height / 3 is the state pitch.
  KeyButton(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* picture);
  ~KeyButton() override;

  void draw(CDrawContext* context) override;

  // Which key shape of the picture this key uses (0, 20, 40 or 60).
  void setPictureOffsetX(int x);
  void setWhiteNeighbours(KeyButton* previous, KeyButton* next);
  void setLeftBlackNeighbour(KeyButton* key) { leftBlack_ = key; }
  void setRightBlackNeighbour(KeyButton* key) { rightBlack_ = key; }
  // Drops every neighbour link (before the neighbours are destroyed).
  void clearNeighbours();

  void setState(int state);
  int getState() const { return state_; }
  bool isDown() const { return value > 0.0f; }
  // The note this key plays (from its tag).
  int note() const { return tag - kFirstKeyTag + kFirstKitNote; }
  // The picture row the key draws now (for tests of the picture choice).
  int sourceY() const;

 private:
  void paintPicture(CDrawContext* context);

  int pictureX_ = 0;
  KeyButton* leftBlack_ = nullptr;
  KeyButton* rightBlack_ = nullptr;
  KeyButton* previousWhite_ = nullptr;
  KeyButton* nextWhite_ = nullptr;
  int statePitch_ = 0;
  int state_ = kEmpty;
};

class PadKeyboard : public CControl {
 public:
  static constexpr int kMaxKeys = 128;

  PadKeyboard(const CRect& size, CControlListener* listener, std::int32_t tag,
              KeyboardDropTarget* dropTarget = nullptr);
  ~PadKeyboard() override;

  // Draws nothing: the keys draw themselves.
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  void onMouseCancel() override;
  // Drag messages of the browser lists.
  int notify(CView* sender, void* message) override;

  // Registers a key; black keys first (the first key's height marks the
  // black keys), so that a black key wins where they overlap.
  bool addKey(KeyButton* key);
  // Registers keys[0 .. count) in that order (isBlack tells which are
  // black) and links each white key to its white neighbours and to the
  // black keys beside it.
  void addKeys(KeyButton* const* keys, int count, bool (*isBlack)(int key));
  // The key under `where` (relative to the keyboard) and the velocity of a
  // press there, or null.
  KeyButton* keyAtPoint(const CPoint& where, float& velocity) const;
  // The key of kit pad 24 + `index`, or null.
  KeyButton* keyForIndex(int index) const;
  int keyCount() const { return count_; }
  KeyButton* heldKey() const { return held_; }
  void setDropTarget(KeyboardDropTarget* target) { dropTarget_ = target; }

 private:
  struct KeyPlace {
    int left = 0;
    int right = 0;
    KeyButton* key = nullptr;
  };
  void hold(KeyButton* key, float velocity);
  void letGo();

  std::array<KeyPlace, kMaxKeys> keys_{};
  int count_ = 0;
  int blackHeight_ = 0;
  int blackCount_ = 0;
  KeyButton* held_ = nullptr;
  float heldVelocity_ = 0.0f;
  KeyboardDropTarget* dropTarget_;
};

}  // namespace korval
