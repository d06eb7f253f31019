// Views and controls: a rectangle of the frame that draws itself and takes
// the mouse, the wheel and keys; a control adds a value (0..1 by default),
// a tag and a listener that hears every change.
//
// The mouse arrives as events: a press goes to the topmost mouse-enabled
// view under it; a view that answers kMouseEventCapture to the press then
// gets every move and the release (wherever the pointer is) until all
// buttons are up, and onMouseCancel if the drag ends any other way (the
// view is removed, the window closes). A view keeps its drag state in its
// fields; it never waits for the button inside a call, so the host's
// window keeps drawing while the user drags.
// user-interface thread only.
#pragma once

#include <cstdint>

#include "host/gui/geometry.h"
#include "host/gui/platform.h"

namespace korval {

class CBitmap;
class CControl;
class CDrawContext;
class CFrame;
class AEffGUIEditor;

// What a view answers to a press.
enum CMouseEventResult : int {
  kMouseEventNotHandled = 0,  // not used: the frame tries no other view
  kMouseEventHandled,         // used; no moves or release wanted
  kMouseEventCapture,         // used; send the moves and the release here
};

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CView {
 public:
  explicit CView(const CRect& size);
  virtual ~CView();
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  // Views are reference counted like bitmaps: the frame that holds a view
  // drops its reference when it is destroyed.
  void remember() { ++references_; }
  void forget();

  virtual void draw(CDrawContext* context);
  // `buttons` are MouseButtons with the modifiers: for a press the buttons
  // down now (the new one included), for a move those held, for a release
  // those still held after it.
  virtual CMouseEventResult onMouseDown(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, int buttons);
  // The capture ended without a release: drop the drag, undo nothing that
  // was already reported.
  virtual void onMouseCancel() {}
  // Answers true when the view used the wheel.
  virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
  // Answers 1 when the key was used, -1 when not.
  virtual int onKeyDown(const KeyCode& key);
  // A message from another view; answers 0 when it was not understood.
  virtual int notify(CView* sender, void* message);
  virtual void takeFocus() {}
  virtual void looseFocus() {}
  // Called when the view is added to, or removed from, a frame.
  virtual bool attached(CView* parent);
  virtual bool removed(CView* parent);

  virtual bool isDirty() const { return dirty; }
  virtual void setDirty(bool state = true) { dirty = state; }
  // Draws the view at once, through its frame.
  void redraw();

  void setMouseEnabled(bool state) { mouseEnabled = state; }
  bool getMouseEnabled() const { return mouseEnabled; }
  void setTransparency(bool state) { transparencyEnabled = state; }
  bool getTransparency() const { return transparencyEnabled; }

  virtual void setViewSize(const CRect& rect);
  const CRect& getViewSize() const { return size; }
  void getViewSize(CRect& rect) const { rect = size; }
  void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  const CRect& getMouseableArea() const { return mouseableArea; }
  int getWidth() const { return size.width(); }
  int getHeight() const { return size.height(); }

  virtual void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return background; }

  CFrame* getFrame() const { return frame; }
  CView* getParentView() const { return parent; }
  AEffGUIEditor* getEditor() const;
  // The frame's context, for reports made from mouse events (null outside
  // a frame).
  CDrawContext* frameContext() const;

 protected:
  CRect size;
  CRect mouseableArea;
  CFrame* frame = nullptr;
  CView* parent = nullptr;
  CBitmap* background = nullptr;
  bool dirty = false;
  bool mouseEnabled = true;
  bool transparencyEnabled = false;

 private:
  int references_ = 1;
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, std::int32_t tag = 0,
           CBitmap* background = nullptr);
  ~CControl() override;

  virtual void setValue(float v) { value = v; }
  virtual float getValue() const { return value; }
  void setOldValue(float v) { oldValue = v; }
  float getOldValue() const { return oldValue; }
  void setMin(float v) { vmin = v; }
  float getMin() const { return vmin; }
  void setMax(float v) { vmax = v; }
  float getMax() const { return vmax; }
  void setDefaultValue(float v) { defaultValue = v; }
  float getDefaultValue() const { return defaultValue; }
  // Brings the value back into min..max.
  virtual void bounceValue();

  void setTag(std::int32_t t) { tag = t; }
  std::int32_t getTag() const { return tag; }
  void setListener(CControlListener* l) { listener = l; }
  CControlListener* getListener() const { return listener; }

  virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
  const CPoint& getBackOffset() const { return backOffset; }

  // Dirty when marked or when the value moved since the last draw.
  bool isDirty() const override;
  void setDirty(bool state = true) override;

  // A Ctrl-click (left button) sets the default value and reports it;
  // answers whether it did.
  bool checkDefaultValue(CDrawContext* context, int buttons);
  // True when this click follows the previous click on the same control
  // within the double-click time (at least 250 ms).
  bool isDoubleClick();

  // Tell the host that a gesture on this control's parameter starts/ends.
  void beginEdit();
  void endEdit();

 protected:
  // Draws the background picture's part under the control (from the
  // background offset), plainly or transparently.
  void drawBackground(CDrawContext* context, bool transparent = false);

  CControlListener* listener;
  std::int32_t tag;
  float value = 0.0f;
  float oldValue = 1.0f;
  float defaultValue = 0.5f;
  float vmin = 0.0f;
  float vmax = 1.0f;
  CPoint backOffset;
};

}  // namespace korval
