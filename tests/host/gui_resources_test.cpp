// The editor's embedded pictures: every id at its size and with its state
// layout, the captions painted in place on the background, and the
// generator redrawing exactly what is committed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/gui/bitmap.h"
#include "host/gui/png_image.h"
#include "host/gui/resources.h"
#include "tests/support/scratch_folder.h"

namespace korval {
namespace {

constexpr std::uint32_t kKey = 0xFF00FFu;

struct Size {
  int id, width, height, states;
};

// Multi-state pictures are stacked vertically, state 0 on top.
const Size kSizes[] = {
    {128, 520, 624, 12}, {129, 520, 624, 12}, {130, 80, 216, 6},  {131, 14, 120, 6},
    {132, 535, 579, 1},  {133, 28, 32, 2},    {134, 280, 280, 1}, {135, 280, 280, 1},
    {136, 280, 280, 1},  {137, 280, 280, 1},  {138, 280, 280, 1}, {139, 280, 280, 1},
    {140, 27, 30, 2},    {141, 23, 20, 2},    {142, 15, 30, 2},   {143, 13, 26, 2},
    {144, 9, 18, 2},     {145, 18, 26, 2},    {146, 535, 64, 2},  {147, 24, 48, 2},
    {148, 397, 322, 1},
};

std::uint32_t px(const CBitmap& b, int x, int y) { return b.pixels().pixel(x, y) & 0xFFFFFFu; }

bool sameBlock(const CBitmap& b, int x0, int y0, int x1, int y1, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px(b, x0 + x, y0 + y) != px(b, x1 + x, y1 + y)) return false;
  return true;
}

class PictureSize : public ::testing::TestWithParam<Size> {};

TEST_P(PictureSize, HasTheTableSizeAndDistinctStates) {
  const Size s = GetParam();
  CBitmap b(s.id);
  ASSERT_TRUE(b.isLoaded()) << s.id;
  EXPECT_EQ(b.getWidth(), s.width);
  EXPECT_EQ(b.getHeight(), s.height);
  EXPECT_EQ(b.getTransparentColor(), kMagentaCColor);
  int rowHeight = s.height / s.states;
  for (int state = 1; state < s.states; ++state)
    EXPECT_FALSE(sameBlock(b, 0, 0, 0, state * rowHeight, s.width, rowHeight))
        << "state " << state << " looks like state 0";
}

INSTANTIATE_TEST_SUITE_P(AllIds, PictureSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(Pictures, UnknownIdsLoadNothing) {
  for (int id : {0, 127, 149, 1000}) {
    CBitmap b(id);
    EXPECT_FALSE(b.isLoaded()) << id;
    EXPECT_EQ(b.getWidth(), 0);
  }
  EXPECT_EQ(findResource(127).data, nullptr);
}

TEST(Pictures, MarkersTurnThroughTheirFramesOnMagenta) {
  for (int id : {128, 129}) {
    CBitmap b(id);
    for (int frame = 0; frame < 120; ++frame) {
      int x = frame % 10 * 52, y = frame / 10 * 52;
      EXPECT_EQ(px(b, x, y), kKey) << id << " frame " << frame << " corner";
      EXPECT_EQ(px(b, x + 51, y + 51), kKey);
      EXPECT_NE(px(b, x + 26, y + 26 - 8), kKey) << "the tag sits in the middle";
    }
    // The pointer turns: a quarter turn later it points elsewhere.
    EXPECT_FALSE(sameBlock(b, 0, 0, 30 % 10 * 52, 30 / 10 * 52, 52, 52));
    // At 12 o'clock it points down, to the display's centre.
    EXPECT_NE(px(b, 26, 26 + 16), kKey);
    EXPECT_EQ(px(b, 26, 26 - 16), kKey);
  }
  CBitmap s(128), e(129);
  int differ = 0;
  for (int y = 0; y < 52; ++y)
    for (int x = 0; x < 52; ++x) differ += px(s, x, y) != px(e, x, y);
  EXPECT_GT(differ, 100) << "S and E markers are different pictures";
}

TEST(Pictures, WhiteKeysLeaveRoomForTheBlackKeys) {
  // Shapes at x 0 (C, F), 20 (D, G, A), 40 (E, B), 60 (the first C): black
  // keys cover the top 20 rows, 8 pixels on a key's right, 6 on its left.
  struct Shape {
    int x;
    bool left, right;
  };
  CBitmap b(130);
  for (Shape s : {Shape{0, false, true}, Shape{20, true, true}, Shape{40, true, false},
                  Shape{60, false, true}}) {
    for (int row = 0; row < 6; ++row) {
      int y = row * 36;
      EXPECT_EQ(px(b, s.x + 2, y + 5) == kKey, s.left) << s.x << " row " << row;
      EXPECT_EQ(px(b, s.x + 16, y + 5) == kKey, s.right) << s.x << " row " << row;
      EXPECT_NE(px(b, s.x + 9, y + 5), kKey);
      EXPECT_NE(px(b, s.x + 2, y + 30), kKey) << "below the black keys the key is whole";
    }
  }
  EXPECT_FALSE(sameBlock(b, 0, 20, 60, 20, 20, 16)) << "the first key carries its caption";
}

// Bright tick marks met going once round the rim at radius 129.
int ticksOnRim(const CBitmap& face) {
  int runs = 0;
  bool inside = false, first = false;
  const int steps = 7200;
  for (int i = 0; i < steps; ++i) {
    double a = i * 2 * 3.14159265358979 / steps;
    int x = static_cast<int>(std::lround(140 + std::sin(a) * 129));
    int y = static_cast<int>(std::lround(140 - std::cos(a) * 129));
    std::uint32_t p = px(face, x, y);
    int luminance = ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
    bool bright = luminance > 300;
    if (i == 0) first = bright;
    if (bright && !inside) ++runs;
    inside = bright;
  }
  // A tick across 12 o'clock was counted at both ends of the turn.
  if (first && inside) --runs;
  return runs;
}

TEST(Pictures, FacesCarryTheirSnapTicks) {
  const int ticks[] = {32, 16, 8, 4, 2, 1};
  for (int i = 0; i < 6; ++i) {
    CBitmap face(134 + i);
    EXPECT_EQ(ticksOnRim(face), ticks[i]) << "picture " << 134 + i;
  }
}

TEST(Pictures, TransparentPicturesKeepMagentaRoundTheirShapes) {
  struct Corner {
    int id, x, y;
  };
  for (Corner c :
       {Corner{133, 0, 0}, Corner{133, 27, 31}, Corner{140, 0, 0}, Corner{141, 0, 0},
        Corner{142, 0, 0}, Corner{142, 14, 29}, Corner{143, 0, 0}, Corner{145, 17, 25}}) {
    CBitmap b(c.id);
    EXPECT_EQ(px(b, c.x, c.y), kKey) << c.id;
    EXPECT_NE(px(b, b.getWidth() / 2, b.getHeight() / 4), kKey) << c.id << " has a body";
  }
  // The drag marks: green for "can drop" on top, red below.
  CBitmap marks(142);
  std::uint32_t go = px(marks, 7, 7), stop = px(marks, 7, 22);
  EXPECT_GT((go >> 8) & 255, (go >> 16) & 255);
  EXPECT_GT((stop >> 16) & 255, (stop >> 8) & 255);
}

// Caption-coloured (light, warm) pixels inside a rectangle of the background.
int captionPixels(const CBitmap& b, int l, int t, int r, int bottom) {
  int n = 0;
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x) {
      std::uint32_t p = px(b, x, y);
      int red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
      n += red > 150 && green > 140 && blue > 110 && red >= blue;
    }
  return n;
}

TEST(Pictures, BackgroundCarriesEveryCaptionInPlace) {
  struct Caption {
    const char* name;
    int l, t, r, b;
  };
  // Each caption's box next to the control it names.
  const Caption captions[] = {
      {"logo", 50, 20, 175, 46},        {"attack", 20, 171, 46, 181},
      {"release", 49, 171, 75, 181},    {"volume", 78, 171, 104, 181},
      {"cutoff", 174, 171, 199, 181},   {"resonance", 199, 171, 235, 181},
      {"filter", 126, 143, 158, 153},   {"tempo", 23, 206, 56, 216},
      {"semitones", 63, 206, 104, 216}, {"fine", 115, 206, 140, 216},
      {"formants", 150, 204, 188, 214}, {"process", 196, 204, 229, 214},
      {"loop", 26, 260, 54, 270},       {"one shot", 64, 260, 102, 270},
      {"reverse", 108, 260, 144, 270},  {"lock", 155, 260, 183, 270},
      {"snap", 196, 262, 229, 272},     {"new", 54, 367, 76, 377},
      {"load", 80, 367, 102, 377},      {"save", 106, 367, 128, 377},
      {"radar", 131, 367, 155, 377},    {"output", 158, 367, 188, 377},
  };
  CBitmap back(132);
  for (const Caption& c : captions) EXPECT_GT(captionPixels(back, c.l, c.t, c.r, c.b), 8) << c.name;
  // The panel bar is captioned too, in both states.
  CBitmap bar(146);
  EXPECT_GT(captionPixels(bar, 200, 8, 335, 24), 20);
}

TEST(Pictures, GeneratorRedrawsTheCommittedPictures) {
  namespace fs = std::filesystem;
  // A folder of its own: several builds' suites may run at once.
  korval::test::ScratchFolder scratch("korval-art-check");
  ASSERT_FALSE(scratch.path().empty());
  fs::path out = scratch.path();
  std::string command = std::string("\"") + KORVAL_ART_TOOL + "\" \"" + out.string() + "\" \"" +
                        (out / "sheet.png").string() + "\"";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  // Compared by pixels: another zlib may pack the same picture differently.
  auto samePicture = [](const fs::path& a, const fs::path& b) {
    PngImage x, y;
    if (!loadPng(a.string(), x) || !loadPng(b.string(), y)) return false;
    return x.width == y.width && x.height == y.height && x.pixels == y.pixels;
  };
  fs::path committed = fs::path(KORVAL_SOURCE_DIR) / "editor" / "resources";
  for (int id = kFirstResourceId; id <= kLastResourceId; ++id) {
    std::string name = std::to_string(id) + ".png";
    EXPECT_TRUE(samePicture(out / name, committed / name)) << name << " differs from the generator";
  }
  EXPECT_TRUE(samePicture(out / "sheet.png",
                          fs::path(KORVAL_SOURCE_DIR) / "docs" / "artwork-contact-sheet.png"));
}

TEST(Pictures, EmbeddedBytesAreTheCommittedFiles) {
  for (int id = kFirstResourceId; id <= kLastResourceId; ++id) {
    ResourceData r = findResource(id);
    ASSERT_NE(r.data, nullptr) << id;
    PngImage embedded, file;
    ASSERT_TRUE(loadPng(r.data, r.size, embedded));
    ASSERT_TRUE(loadPng(
        std::string(KORVAL_SOURCE_DIR) + "/editor/resources/" + std::to_string(id) + ".png", file));
    EXPECT_EQ(embedded.pixels, file.pixels) << id;
  }
}

}  // namespace
}  // namespace korval
