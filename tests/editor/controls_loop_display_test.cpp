// The loop display in a headless window: the markers' hit windows and
// drags (the gap before the other marker, snap, lock, the values at 12
// o'clock), the waveform's bins, and what the ring picture shows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/controls_test_support.h"

namespace korval {
namespace {

using test::EditorWindow;

// One full turn in radians, by which rim() makes an angle of a marker value.
constexpr double kTwoPi = 6.283185307179586;

// Puts one LoopDisplay into the editor window. The centre used in rim(), (383, 180), is the middle
// of the rectangle given to the display in SetUp, 243..523 by 40..320, so the two have to change
// together.
class Loop : public EditorWindow {
 protected:
  void SetUp() override {
    EditorWindow::SetUp();
    // Face n is picture 139 - n, and the index is the power of two of its ticks, so the order
    // matters: faces[3] is picture 136, with 8 ticks.
    std::array<CBitmap*, 6> faces{};
    for (int n = 0; n < 6; ++n)
      faces[n] = plainFaces ? new CBitmap(280, 280) : new CBitmap(139 - n);
    CBitmap* start = new CBitmap(128);
    CBitmap* end = new CBitmap(129);
    display = new LoopDisplay(CRect(243, 40, 523, 320), &listener, 370, faces, start, end);
    // The fixture drops its own references once the display has been constructed with the bitmaps.
    // Done earlier, this would free them, since a new bitmap starts with a single reference.
    for (CBitmap* b : faces) b->forget();
    start->forget();
    end->forget();
    frame->addView(display);
    idle();
  }
  // The window point at `turns` clockwise from 12 o'clock, `radius` from
  // the display's centre.
  static CPoint rim(double turns, double radius) {
    // The cosine is subtracted because y grows downwards: 0.25 turns at radius 125 is (508, 180).
    // Rounding to whole pixels shifts a point there by less than 0.001 turn, which is why freely
    // dragged values are compared with a tolerance of 1e-3.
    return CPoint(383 + static_cast<int>(std::lround(std::sin(turns * kTwoPi) * radius)),
                  180 - static_cast<int>(std::lround(std::cos(turns * kTwoPi) * radius)));
  }
  // Presses on the start (or end) marker's rim, moves along the circle to
  // each of `turns` (the marker's value it aims at) and releases.
  void dragMarker(bool start, std::initializer_list<double> turns) {
    double m = start ? display->getStart() : display->getEnd();
    // The same offset is added to the press and to all targets, so it cancels out: a start at 0.25
    // is grabbed at about 0.264, and moving the mouse to 0.414 aims the marker at 0.4.
    double grab = start ? 1.0 / 70 : -1.5 / 70;  // inside the hit window
    window->press(rim(m + grab, 125), kLButton);
    for (double t : turns) window->move(rim(t + grab, 125), kLButton);
    // The release repeats the last target, so it adds no movement. std::prev needs a list that is
    // not empty.
    window->release(rim(*std::prev(turns.end()) + grab, 125), 0);
    idle();
  }
  // Read while SetUp creates the faces, so a derived fixture has to set it before it calls
  // Loop::SetUp.
  bool plainFaces = false;
  LoopDisplay* display = nullptr;
};

TEST_F(Loop, MarkersAreHitInTheirWindowsOnTheRim) {
  display->setStart(0.25f);
  display->setEnd(0.75f);
  struct Case {
    const char* name;
    CPoint where;
    int hit;
  };
  // Radius 125 probes the inner band and 135 the outer one. The two markers mirror each other: on
  // its exact value the end is hit in the outer band but not in the inner, while the start misses
  // there in the outer band.
  const Case cases[] = {
      {"start, inner band, just after it", rim(0.25 + 1.0 / 70, 125), LoopDisplay::kStart},
      {"start, inner band, a little before it", rim(0.25 - 0.5 / 70, 125), LoopDisplay::kStart},
      {"start, outer band, after it", rim(0.25 + 1.5 / 70, 135), LoopDisplay::kStart},
      {"start, outer band, on it: no", rim(0.25, 135), LoopDisplay::kNone},
      {"end, inner band, before it", rim(0.75 - 1.5 / 70, 125), LoopDisplay::kEnd},
      {"end, outer band, on it", rim(0.75, 135), LoopDisplay::kEnd},
      {"end, inner band, on it: no", rim(0.75, 125), LoopDisplay::kNone},
      {"inside the ring", rim(0.25, 100), LoopDisplay::kNone},
      {"outside the rim", rim(0.25, 141), LoopDisplay::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(display->hitTest(c.where), c.hit) << c.name;
  // A miss on an unlocked display is ignored.
  window->drag(rim(0.5, 100), {rim(0.6, 100)}, kLButton);
  idle();
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(display->getStart(), 0.25f);
}

TEST_F(Loop, TheStartStopsAHundredthOfATurnShortOfTheEnd) {
  display->setStart(0.0f);
  display->setEnd(0.5f);
  // The limit is 0.5 - 0.01 = 0.49. The target 0.488 is still allowed, while 0.495 and 0.499 both
  // lie beyond the limit and have to leave the start at 0.49.
  dragMarker(true, {0.2, 0.4, 0.488, 0.495, 0.499});
  EXPECT_NEAR(display->getStart(), 0.49f, 1e-4);
  EXPECT_FALSE(listener.reports.empty()) << "each change is reported";
  // The end, dragged back onto the start, stops a hundredth after it.
  dragMarker(false, {0.3, 0.5, 0.495});
  // The last target, 0.495, is just 0.005 after the start, so the gap rule pushes the end out to
  // 0.5.
  EXPECT_NEAR(display->getEnd(), 0.5f, 1e-4) << "0.49 + 0.01";
}

TEST_F(Loop, SnapToAQuarterOnTwoBarsStepsByAnEighthWithEightTicks) {
  display->setBars(2.0f);
  // The menu value counts sixths: 0 is off, 3/6 a quarter of a bar and 4/6 an eighth.
  display->setSnapFromQuantize(3.0f / 6.0f);
  EXPECT_TRUE(display->getSnap());
  EXPECT_EQ(display->getGrid(), 0.25f);
  EXPECT_EQ(display->faceIndex(), 3) << "2^3 = 8 ticks on the face";
  display->setStart(0.0f);
  display->setEnd(1.0f);
  std::vector<float> seen;
  // A quarter of a bar on two bars is 0.125 of a turn, and targets go to the nearest step: 0.31 /
  // 0.125 = 2.48 gives 0.25, while 0.33 / 0.125 = 2.64 gives 0.375.
  for (double t : {0.03, 0.07, 0.13, 0.2, 0.31, 0.33, 0.44}) {
    dragMarker(true, {t});
    seen.push_back(display->getStart());
    // Back to 0, so that no drag depends on where the previous one snapped.
    display->setStart(0.0f);
  }
  const std::vector<float> expected = {0.0f, 0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.5f};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5) << i;
  struct Face {
    float grid;
    float bars;
    int index;
  };
  // The index is the base-2 logarithm of bars / grid, held to the faces there are: 4 / 0.03125 =
  // 128 would be 7 but stops at 5. Half a bar with a grid of 1/2 gives 1, the same as a whole bar
  // would.
  for (Face f :
       {Face{1.0f, 1.0f, 0}, Face{0.125f, 1.0f, 3}, Face{0.03125f, 4.0f, 5}, Face{0.5f, 0.5f, 1}}) {
    display->setBars(f.bars);
    display->setGrid(f.grid);
    EXPECT_EQ(display->faceIndex(), f.index) << f.grid << " of a bar, " << f.bars << " bars";
  }
  display->setSnapFromQuantize(0.0f);
  EXPECT_FALSE(display->getSnap()) << "\"off\"";
}

TEST_F(Loop, LockMovesBothMarkersAcrossTwelveOclock) {
  display->setStart(0.8f);
  display->setEnd(0.95f);
  display->setLock(true);
  // The markers are 0.15 apart. The start goes past 1.0 to 1.05, which wraps to 0.05, and the end
  // follows to 0.2.
  dragMarker(true, {0.9, 1.0, 1.05});
  EXPECT_NEAR(display->getStart(), 0.05f, 1e-3);
  EXPECT_NEAR(display->getEnd(), 0.2f, 1e-3) << "the end keeps its distance";
  // Locked, a press away from the markers drags the start too.
  window->drag(rim(0.5, 60), {rim(0.75, 60)}, kLButton);
  idle();
  // The drag counts by its angle, not by where it begins: from 0.5 to 0.75 is a quarter turn, so
  // 0.05 becomes 0.3 and 0.2 becomes 0.45.
  EXPECT_NEAR(display->getStart(), 0.3f, 1e-3);
  EXPECT_NEAR(display->getEnd(), 0.45f, 1e-3);
}

TEST_F(Loop, TwelveOclockIsAStartOfZeroAndAnEndOfOne) {
  display->setStart(1.0f);
  EXPECT_EQ(display->getStart(), 0.0f) << "set start 1.0 stores 0";
  display->setSnapFromQuantize(4.0f / 6.0f);  // 1/8 of a bar
  display->setStart(0.5f);
  display->setEnd(0.875f);
  // The target 1.01 is 0.01 past 12 o'clock and snaps back onto it. For the end that point has to
  // read 1.0, because 0 would place it at the very beginning.
  dragMarker(false, {0.95, 0.99, 1.01});
  EXPECT_EQ(display->getEnd(), 1.0f) << "an end dragged to 0 stores 1.0";
  display->setEnd(0.9f);
  display->setStart(0.75f);
  dragMarker(true, {0.85, 0.0});
  EXPECT_EQ(display->getStart(), 0.0f);
}

TEST_F(Loop, TheWaveformRingFollowsThePeaksOfItsBins) {
  std::vector<std::int16_t> left(5120, 3277), right(5120, 0);
  // With 5120 samples a bin covers ten of them, so these fill bin 0 and nothing else.
  for (int i = 0; i < 10; ++i) left[i] = 32767;
  right[5000] = -32767;  // bin 500, the second channel
  display->setWaveform(left.data(), right.data(), 5120);
  EXPECT_TRUE(display->hasWaveform());
  struct Case {
    int bin;
    float outer;
    float inner;
  };
  // The outer radius is 65 + 50 * peak, where the peak is the largest absolute sample of either
  // channel: 3277 / 32767 is about 0.1 and gives 70, full scale gives 115 even when negative.
  for (Case c : {Case{0, 115.0f, 15.0f}, Case{500, 115.0f, 15.0f}, Case{100, 70.0f, 60.0f}})
    EXPECT_NEAR(display->outerRadius(c.bin), c.outer, 0.01f) << c.bin;
  std::vector<std::int16_t> silence(100, 0);
  // A null second channel means mono, and 100 samples are fewer than the ring has bins, yet bin 7
  // still has to give a radius.
  display->setWaveform(silence.data(), nullptr, 100);
  EXPECT_NEAR(display->outerRadius(7), 65.6f, 1e-4) << "silence still shows a thin line";
  EXPECT_NEAR(display->innerRadius(7), 64.4f, 1e-4);
  display->clearWaveform();
  EXPECT_FALSE(display->hasWaveform());
}

class PlainLoop : public Loop {
 protected:
  void SetUp() override {
    plainFaces = true;  // faces that add nothing, so the colours show as they are
    Loop::SetUp();
  }
};

TEST_F(PlainLoop, TheRingShowsTheLoopBrightTheRestDarkAndATailBehindThePlayPosition) {
  std::vector<std::int16_t> full(5120, 32767);
  // At full scale the waveform covers radii 15 to 115, so radius 65 below lies on it and 118 on
  // the bare disc.
  display->setWaveform(full.data(), nullptr, 5120);
  display->setStart(0.25f);
  display->setEnd(0.75f);
  idle();
  struct Case {
    const char* name;
    double turns;
    double radius;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"disc inside the loop", 0.5, 118, 0x141450},
      {"disc outside the loop", 0.0, 118, 0x001430},
      {"waveform inside the loop", 0.5, 65, 0x59ECFF},
      {"waveform outside the loop", 0.0, 65, 0x2D7680},
  };
  for (const Case& c : cases) EXPECT_EQ(at(rim(c.turns, c.radius)), c.colour) << c.name;
  // Swapped, the loop runs through 12 o'clock and stays the bright part.
  display->setStart(0.75f);
  display->setEnd(0.25f);
  idle();
  EXPECT_EQ(at(rim(0.0, 65)), 0x59ECFFu);
  EXPECT_EQ(at(rim(0.5, 65)), 0x2D7680u);
  // Playing forward the tail lies before the position, in reverse after.
  display->clearWaveform();
  // The waveform had to go first, as it would cover radius 100. The loop now runs from 0.75 to
  // 0.25, so 0.1 is inside it and the plain disc there is 0x141450.
  display->setPlayPosition(0.1f);
  idle();
  // At radius 100, 0.004 of a turn is about 2.5 pixels to either side of the position.
  std::uint32_t behind = at(rim(0.1 - 0.004, 100)), ahead = at(rim(0.1 + 0.004, 100));
  EXPECT_GT(behind & 0xFF, 200u) << "bright behind the position";
  EXPECT_EQ(ahead, 0x141450u);
  display->setReverse(true);
  idle();
  EXPECT_EQ(at(rim(0.1 - 0.004, 100)), 0x141450u);
  EXPECT_GT(at(rim(0.1 + 0.004, 100)) & 0xFF, 200u);
}

TEST_F(PlainLoop, TheRingPictureIsMadeOnlyWhenWhatItShowsChanges) {
  // Counted from here because SetUp has already drawn the display. Further down, ++builds moves
  // the expected count on with each rebuild; EXPECT_EQ evaluates its arguments once.
  int builds = display->ringPictureBuilds();
  display->setDirty();
  idle();
  EXPECT_EQ(display->ringPictureBuilds(), builds) << "a plain redraw reuses the picture";
  display->setStart(0.3f);
  idle();
  EXPECT_EQ(display->ringPictureBuilds(), ++builds);
  display->setPlayPosition(0.4f);
  idle();
  EXPECT_EQ(display->ringPictureBuilds(), ++builds) << "playing starts: drawn at once";
  display->setPlayPosition(0.45f);
  idle();
  EXPECT_EQ(display->ringPictureBuilds(), builds) << "while playing the editor paces the repaints";
  // A negative position means not playing.
  display->setPlayPosition(-1.0f);
  idle();
  EXPECT_EQ(display->ringPictureBuilds(), ++builds) << "playing stops";
}

TEST_F(Loop, MarkersTurnWithTheirValue) {
  struct Case {
    float value;
    int frame;
    CPoint centre;
  };
  // There are 120 frames to a turn, so 0.25 is frame 30, and 0.996 * 120 = 119.5 rounds to 120 and
  // wraps to 0. The centre, at radius 130, is not stepped and stays 3 pixels left of 12 o'clock.
  for (Case c : {Case{0.0f, 0, CPoint(383, 50)}, Case{0.25f, 30, CPoint(513, 180)},
                 Case{0.5f, 60, CPoint(383, 310)}, Case{0.996f, 0, CPoint(380, 50)}}) {
    EXPECT_EQ(display->markerFrame(c.value), c.frame) << c.value;
    EXPECT_EQ(display->markerCentre(c.value), c.centre) << c.value;
  }
}

}  // namespace
}  // namespace korval
