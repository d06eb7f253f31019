// The frame: the editor's window and the views in it. It keeps the whole
// window picture in memory, draws dirty views into it in idle and copies
// what changed to the screen; its window is an X11 (or Win32) child of the host's
// window, or a headless one when there is no system window.
// user-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "host/gui/draw_context.h"
#include "host/gui/view.h"

namespace korval {

class AEffGUIEditor;
class HeadlessWindow;
struct Surface;

class CFrame : public CView {
 public:
  // `systemWindow` is the host's X window id (an HWND on Windows); null
  // makes a headless frame. `scale` enlarges the window and its picture
  // (see ui_scale.h); views and mouse positions stay in layout pixels.
  CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor, double scale = 1.0);
  ~CFrame() override;

  // False when the window could not be made (no display, a bad parent).
  bool isValid() const;

  bool addView(CView* view);
  // Takes the view out without destroying it, unless `withForget`.
  bool removeView(CView* view, bool withForget = false);
  void removeAll(bool withForget = true);
  bool isChild(const CView* view) const;
  int getNbViews() const { return static_cast<int>(views_.size()); }
  CView* getView(int index) const;
  // The topmost view under `where` (mouse-enabled or not), or null.
  CView* getViewAt(const CPoint& where) const;

  void setBackground(CBitmap* bitmap) override;
  void draw(CDrawContext* context) override;
  // Background, then every view that overlaps `area`, then the modal view.
  void drawRect(CDrawContext* context, const CRect& area);
  void drawView(CView* view);
  // Redraws the whole window.
  void redraw();

  // The frame's routing of the mouse: the modal view gets everything;
  // else the view holding the capture gets moves and releases; else a
  // press goes to the topmost mouse-enabled view under it.
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  // The view that took the last press and wants its moves, or null.
  CView* getMouseCapture() const { return capture_; }
  // Ends a capture early; the view is not told.
  void releaseMouse(CView* view);
  // Ends a drag that cannot finish: the capturing view and the modal view
  // are told through onMouseCancel.
  void cancelMouse();
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  int onKeyDown(const KeyCode& key) override;

  // Resizes the window: through the host's size-window call when the host
  // can, else the frame resizes its own window and the host's.
  bool setSize(int width, int height);

  // A modal view gets every click and is drawn above everything.
  void setModalView(CView* view);
  CView* getModalView() const { return modal_; }
  void setFocusView(CView* view);
  CView* getFocusView() const { return focus_; }
  void setCursor(int cursor);

  MouseState mouseState();
  void getCurrentLocation(CPoint& where) { where = mouseState().where; }
  int getMouseButtons() { return mouseState().buttons; }

  // Handles the window's pending events and redraws dirty views.
  void idle();
  // The part of idle that is safe while a control tracks the mouse:
  // exposes and dirty views, no input.
  void paintIdle();
  // Copies what was drawn since the last call to the screen.
  void present();

  AEffGUIEditor* getEditor() const { return editor_; }
  CDrawContext* getDrawContext() const { return context_.get(); }
  PlatformWindow* window() const { return window_.get(); }
  HeadlessWindow* headless() const;

  double getScale() const { return scale_; }
  // Layout pixels to the window's pixels, rounded outwards.
  int toDevice(int v) const;
  CRect toDevice(const CRect& r) const;
  CPoint toLayout(const CPoint& p) const;

  // The window picture as it stands (in the window's pixels).
  ImageView picture() const;
  std::uint32_t pixel(int x, int y) const { return picture().pixel(x, y); }
  bool snapshot(const char* path) const;
  // How many expose events the window has delivered.
  int exposeCount() const { return exposes_; }

 private:
  void handle(const PlatformEvent& event);
  void ensureDrawn();
  void makeBackBuffer(int width, int height);

  AEffGUIEditor* editor_;
  double scale_ = 1.0;
  std::unique_ptr<PlatformWindow> window_;
  std::unique_ptr<Surface> backBuffer_;
  std::unique_ptr<CDrawContext> context_;
  std::vector<CView*> views_;
  CView* modal_ = nullptr;
  CView* focus_ = nullptr;
  CView* capture_ = nullptr;
  bool fullDraw_ = true;
  bool inEvent_ = false;
  int exposes_ = 0;
};

}  // namespace korval
