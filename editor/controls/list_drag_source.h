// The picture of a browser row being dragged: a 15 x 15 image (green =
// the view under the pointer takes the row, red = it does not), drawn
// over a saved copy of the frame's picture and kept inside the drag area.
// The list that owns it runs the drag: begin at the first move past 3
// pixels, a move per pointer move (each sends the view under the pointer
// an OVER message), then end (DROP to a view that accepts) or cancel.
// It takes no clicks itself.
// user-interface thread only.
#pragma once

#include <memory>

#include "editor/controls/drag_message.h"
#include "host/gui/draw_context.h"
#include "host/gui/view.h"

namespace korval {

class ListDragSource : public CControl {
 public:
  static constexpr int kImageSize = 15;

  ListDragSource(const CRect& dragArea, CBitmap* picture);
  ~ListDragSource() override;

  // Only clears the dirty mark: the image is drawn by the drag itself.
  void draw(CDrawContext* context) override;

  void begin(CView* list, int type, int item, const CPoint& start);
  void move(const CPoint& where);
  // The button came up at `where` with `buttons` still held. Answers
  // whether a view took the row.
  bool end(const CPoint& where, int buttons);
  void cancel();
  bool isDragging() const { return saved_ != nullptr; }
  // Where the image is now, and whether it shows "can drop".
  const CRect& imageRect() const { return image_; }
  bool accepting() const { return accepting_; }

 private:
  CView* viewAt(const CPoint& where) const;
  bool over(const CPoint& where);
  void restore();

  std::unique_ptr<COffscreenContext> saved_;
  CView* list_ = nullptr;
  CRect image_;
  CPoint start_;
  int type_ = 0;
  std::int32_t item_ = 0;
  bool accepting_ = false;
};

}  // namespace korval
