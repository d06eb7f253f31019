// Pictures: loaded from the embedded resources by id (128 to 148) or made
// blank, drawn plainly, without their transparent colour, or blended.
// Reference counted: a new bitmap holds one reference, forget() drops one
// and deletes the bitmap with the last.
// user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "host/gui/geometry.h"
#include "host/gui/platform.h"

namespace korval {

class CDrawContext;
struct Surface;

class CBitmap {
 public:
  explicit CBitmap(int resourceId);
  CBitmap(int width, int height);
  virtual ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  void remember() { ++references_; }
  void forget();
  int getNbReference() const { return references_; }

  bool isLoaded() const;
  int getResourceId() const { return resourceId_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }

  void setTransparentColor(const CColor& color);
  CColor getTransparentColor() const { return transparent_; }

  // Draws the picture's part starting at `offset` into `dest`.
  void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
  // The same, leaving out the pixels of the transparent colour.
  void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
  // The same, blended over what is there with `alpha` (255 = opaque).
  void drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(),
                      std::uint8_t alpha = 128);

  // The picture's pixels (0xFFRRGGBB), for inspection.
  ImageView pixels() const;
  Surface* surface() const { return image_.get(); }

 private:
  void buildMask();

  int resourceId_ = 0;
  int width_ = 0;
  int height_ = 0;
  int references_ = 1;
  CColor transparent_ = kMagentaCColor;
  std::unique_ptr<Surface> image_;
  std::unique_ptr<Surface> masked_;
};

}  // namespace korval
