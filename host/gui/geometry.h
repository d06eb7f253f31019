// Points, rectangles and colours of the GUI kit. Rectangles are left, top,
// right, bottom in window pixels with right and bottom exclusive, so a
// rectangle's width is right - left and an empty one has right <= left.
#pragma once

#include <algorithm>
#include <cstdint>

namespace korval {

struct CPoint {
  int x = 0;
  int y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int px, int py) : x(px), y(py) {}
  constexpr CPoint& offset(int dx, int dy) {
    x += dx;
    y += dy;
    return *this;
  }
  constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  constexpr bool pointInside(const CPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr bool rectOverlap(const CRect& r) const {
    return r.left < right && left < r.right && r.top < bottom && top < r.bottom;
  }
  constexpr CRect& offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  constexpr CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
  constexpr CRect& inset(int dx, int dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  constexpr CRect& setWidth(int w) {
    right = left + w;
    return *this;
  }
  constexpr CRect& setHeight(int h) {
    bottom = top + h;
    return *this;
  }
  // Intersection; empty (all zero) when the two do not overlap.
  constexpr CRect intersect(const CRect& r) const {
    CRect out(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
              std::min(bottom, r.bottom));
    return out.isEmpty() ? CRect() : out;
  }
  constexpr CRect unite(const CRect& r) const {
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    return CRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                 std::max(bottom, r.bottom));
  }
  constexpr bool operator==(const CRect&) const = default;
};

// Alpha is carried for the callers' records but drawing treats every
// colour as opaque, as the editor's colours all give alpha 0.
struct CColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  constexpr bool operator==(const CColor& c) const {
    return red == c.red && green == c.green && blue == c.blue;
  }
};

inline constexpr CColor kBlackCColor{0, 0, 0, 0};
inline constexpr CColor kWhiteCColor{255, 255, 255, 0};
inline constexpr CColor kGreyCColor{127, 127, 127, 0};
inline constexpr CColor kRedCColor{255, 0, 0, 0};
inline constexpr CColor kGreenCColor{0, 255, 0, 0};
inline constexpr CColor kBlueCColor{0, 0, 255, 0};
inline constexpr CColor kYellowCColor{255, 255, 0, 0};
inline constexpr CColor kMagentaCColor{255, 0, 255, 0};

// Mouse buttons and modifier keys, as one bit set.
enum MouseButtons : int {
  kLButton = 1,
  kMButton = 2,
  kRButton = 4,
  kShift = 8,
  kControl = 16,
  kAlt = 32,
};

}  // namespace korval
