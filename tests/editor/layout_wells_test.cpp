// The layout table against the committed background picture: every
// control of the table sits on the well, field or slot the artwork
// generator painted for it from the same table, so moving a control in the
// table without drawing the artwork again is caught here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/editor_layout.h"
#include "host/gui/bitmap.h"

namespace korval::test {
namespace {

using layout::Box;
using layout::Kind;

int lum(const CBitmap& b, int x, int y) {
  const std::uint32_t p = b.pixels().pixel(x, y);
  return static_cast<int>(((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255)) / 10;
}

// How far the well under `box` stands out from what surrounds it: the
// smallest difference between the well's colour at the control's edges
// and the panel four pixels outside them (positive: the well is darker;
// fields are light, so their sign is turned).
int contrast(const CBitmap& back, const Box& box, Kind kind) {
  const int mx = (box.left + box.right) / 2, my = (box.top + box.bottom) / 2;
  switch (kind) {
    case Kind::kToggleButton: {
      // The well shows a pixel beyond the button left and right (above
      // and below run the captions).
      const int ring[][2] = {{box.left - 1, my}, {box.right, my}};
      const int out[][2] = {{box.left - 4, my}, {box.right + 3, my}};
      int least = 255;
      for (int i = 0; i < 2; ++i)
        least =
            std::min(least, lum(back, out[i][0], out[i][1]) - lum(back, ring[i][0], ring[i][1]));
      return least;
    }
    case Kind::kChoiceMenu:
    case Kind::kTextEdit:
    case Kind::kInfoLine: {
      // A light field that fills the control, its dark rim just outside.
      const int inner[][2] = {
          {box.left + 1, box.top + 1}, {box.right - 2, box.bottom - 2}, {mx, my}};
      int least = 255;
      for (const auto& p : inner)
        least = std::min(least, lum(back, p[0], p[1]) - lum(back, box.left - 1, my));
      return least;
    }
    case Kind::kFader: {
      // The slot runs down the middle of the fader, the panel beside it.
      int least = 255;
      for (int y : {box.top + 8, my + 3, box.bottom - 8})
        least = std::min(least, lum(back, box.left + 4, y) - lum(back, box.left + 10, y));
      return least;
    }
    case Kind::kLoopDisplay:
    case Kind::kLamp:
      // A disc: dark at the middle, panel outside the box's corner.
      return lum(back, box.left - 4, box.top - 4) - lum(back, mx, my);
    case Kind::kBrowserList:
      // A lighter rim round the dark list field.
      return std::min(lum(back, box.left - 1, my) - lum(back, box.left + 2, my),
                      lum(back, mx, box.top - 1) - lum(back, mx, box.top + 2));
    default:
      return 255;
  }
}

bool hasWell(const layout::Place& p) {
  if (p.kind == Kind::kChoiceMenu && p.tag == layout::kCategoryMenuTag)
    return false;  // the info line's
  // The scroll bar draws itself; the up arrow sits on the bare panel.
  if (p.name == "content scroll bar" || p.name == "up") return false;
  return p.kind != Kind::kAboutSpot && p.kind != Kind::kPanelBar && p.kind != Kind::kKeyboard;
}

constexpr int kLeast = 8;

TEST(LayoutWells, EveryControlSitsOnItsWell) {
  CBitmap back(layout::kBackgroundPicture);
  ASSERT_TRUE(back.isLoaded());
  int checked = 0;
  for (const layout::Place& p : layout::kPlaces) {
    if (!hasWell(p)) continue;
    ++checked;
    EXPECT_GE(contrast(back, p.box, p.kind), kLeast) << std::string(p.name);
  }
  EXPECT_GT(checked, 25);
}

// The check can tell: a control moved by a few pixels misses its well.
TEST(LayoutWells, AMovedControlMissesItsWell) {
  CBitmap back(layout::kBackgroundPicture);
  for (const char* name : {"reverse", "new", "tempo", "snap", "volume", "info line"}) {
    const layout::Place& p = layout::place(name);
    Box moved = p.box;
    moved.left += 6;
    moved.right += 6;
    moved.top += 4;
    moved.bottom += 4;
    EXPECT_LT(contrast(back, moved, p.kind), kLeast) << name;
  }
}

TEST(LayoutWells, KeysFillTheKeyboardAndEveryNameIsFound) {
  const Box board = layout::place("keyboard").box;
  int whiteWidth = 0;
  for (int k = 0; k < layout::kKeyCount; ++k) {
    const Box b = layout::keyBox(k);
    EXPECT_GE(b.left, board.left);
    EXPECT_LE(b.right, board.right);
    if (!layout::isBlackKey(k)) whiteWidth += b.width();
  }
  EXPECT_EQ(whiteWidth, board.width());
  for (const layout::Place& p : layout::kPlaces)
    EXPECT_EQ(&layout::place(p.name), &p) << std::string(p.name);
}

}  // namespace
}  // namespace korval::test
