/*
 * Turns sample frames, loop points and a play position into one cached picture, and mouse drags
 * back into loop points. Setters store plain numbers and, where the picture has to change, call
 * dropPicture; the next draw has makeRing rebuild it and then puts the markers on top. A press
 * records angles and the loop length, and dragTo works from those records until release or cancel.
 * Stored positions are turns and mouse angles are radians, converted through kTwoPi.
 */
#include "editor/controls/loop_display.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/gui/bitmap.h"
#include "host/gui/frame.h"
#include "program/parameter_table.h"

namespace korval {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr int kMarkerRadius = 130;
constexpr int kDiscRadius = 120;
constexpr float kRingRadius = 65.0f;
constexpr float kRingHalfWidth = 50.0f;
constexpr float kThinnest = 0.6f;  // a silent bin still shows as a line
constexpr float kTail = 0.05f;     // turns of play-position tail
constexpr int kTailSteps = 8;

float wrapTurn(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

float wrapHalf(float a) {
  a = wrapTurn(a);
  return a > kPi ? a - kTwoPi : a;
}

// Rounding down makes negative values wrap upwards: -0.25 gives 0.75. A tiny negative v can round
// to exactly 1, which is turned into 0 to keep the result below 1.
float frac(float v) {
  v -= std::floor(v);
  return v >= 1.0f ? 0.0f : v;
}

// Both differences are taken the short way round, so a window may span 12 o'clock: 6.25 lies
// inside -0.09 .. 0.18. The window must be shorter than half a turn.
bool inWindow(float phi, float low, float high) {
  return wrapHalf(phi - low) >= 0.0f && wrapHalf(high - phi) >= 0.0f;
}

CPoint onCircle(CPoint centre, float turns, float radius) {
  float a = turns * kTwoPi;
  return CPoint(centre.x + static_cast<int>(std::sin(a) * radius),
                centre.y - static_cast<int>(std::cos(a) * radius));
}

CColor mix(const CColor& from, const CColor& to, float t) {
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - a) * t);
  };
  return CColor{channel(from.red, to.red), channel(from.green, to.green),
                channel(from.blue, to.blue), 0};
}

int highestBit(int x) {
  int n = 0;
  while (x > 1) {
    x >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

LoopDisplay::LoopDisplay(const CRect& size, CControlListener* listener, std::int32_t tag,
                         const std::array<CBitmap*, 6>& faces, CBitmap* startMarker,
                         CBitmap* endMarker)
    : CControl(size, listener, tag),
      colours_{CColor{89, 236, 255, 0}, CColor{20, 20, 80, 0},    CColor{45, 118, 128, 0},
               CColor{0, 20, 48, 0},    CColor{100, 200, 255, 0}, CColor{20, 20, 80, 0}},
      faces_(faces),
      startMarker_(startMarker),
      endMarker_(endMarker) {
  for (CBitmap* b : faces_)
    if (b) b->remember();
  if (startMarker_) startMarker_->remember();
  if (endMarker_) endMarker_->remember();
  // Sets the radii of the empty ring; setGrid then picks the face for the default grid, 8 ticks
  // for 1/8 of a bar over one bar.
  clearWaveform();
  setGrid(grid_);
}

LoopDisplay::~LoopDisplay() {
  for (CBitmap* b : faces_)
    if (b) b->forget();
  if (startMarker_) startMarker_->forget();
  if (endMarker_) endMarker_->forget();
}

void LoopDisplay::setWaveform(const std::int16_t* left, const std::int16_t* right, int frames) {
  std::array<float, kBins> peaks{};
  hasWave_ = left && frames > 0;
  if (hasWave_) {
    // Rounded up so that no frame falls between two bins: 1000 frames give a span of 2, and bin 1
    // reads frames 1 and 2. With fewer frames than bins, some neighbouring bins read the same
    // frame.
    long span = (frames + kBins - 1) / kBins;
    float loudest = 0.0f;
    for (int i = 0; i < kBins; ++i) {
      long first = static_cast<long>(i) * frames / kBins;
      long last = std::min<long>(first + span, frames);
      float peak = 0.0f;
      for (long f = first; f < last; ++f) {
        peak = std::max(peak, std::abs(static_cast<float>(left[f])) / 32768.0f);
        if (right) peak = std::max(peak, std::abs(static_cast<float>(right[f])) / 32768.0f);
      }
      peaks[i] = peak;
      loudest = std::max(loudest, peak);
    }
    if (loudest > 0.0f)
      for (float& p : peaks) p /= loudest;
  }
  for (int i = 0; i < kBins; ++i) {
    // A full peak reaches from radius 15 to 115, inside the disc of 120. Without a sample both
    // radii are 65.
    float h = std::max(kRingHalfWidth * peaks[i], kThinnest);
    outer_[i] = hasWave_ ? kRingRadius + h : kRingRadius;
    inner_[i] = hasWave_ ? kRingRadius - h : kRingRadius;
  }
  dropPicture();
}

// Values from outside may be anything a float holds: NaN is taken as the
// start (0) or the end (1) of the sample, so that every angle, index and
// point count below comes from a number in 0..1.
void LoopDisplay::setStart(float v) {
  v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  start_ = v >= 1.0f ? 0.0f : v;
  dropPicture();
}

void LoopDisplay::setEnd(float v) {
  end_ = std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f);
  dropPicture();
}

void LoopDisplay::setPlayPosition(float p) {
  bool was = play_ >= 0.0f;
  play_ = p >= 0.0f ? std::min(p, 1.0f) : -1.0f;
  // While playing the editor's idle repaints at its own pace.
  if (was != (play_ >= 0.0f)) dropPicture();
}

void LoopDisplay::setReverse(bool on) {
  if (reverse_ == on) return;
  reverse_ = on;
  dropPicture();
}

void LoopDisplay::setSnapFromQuantize(float q) {
  const float grid = snapGrid(q);
  snap_ = grid > 0.0f;
  if (snap_) setGrid(grid);
}

void LoopDisplay::setGrid(float grid) {
  // Written as a negated test so that NaN is refused along with zero and negatives. As bars_ is at
  // most 1024, bars_ / grid_ in snapValue then stays finite.
  if (!(grid >= 1.0f / kMostBars)) return;
  grid_ = grid;
  int perBar = static_cast<int>(1.0f / grid);
  int bars = static_cast<int>(bars_);
  // Adding the exponents multiplies the counts: a grid of 1/8 gives 3 and 4 bars give 2, so face 5
  // with 32 ticks.
  int n = (perBar >= 1 ? highestBit(perBar) : 0) + (bars >= 1 ? highestBit(bars) : 0);
  face_ = std::clamp(n, 0, 5);
  dropPicture();
}

void LoopDisplay::setBars(float bars) {
  bars_ = bars > 0.0f ? std::min(bars, kMostBars) : 1.0f;
  setGrid(grid_);
}

float LoopDisplay::snapValue(float v) const {
  // With one bar and a grid of 1/8 the step is 0.125: 0.3 is raised to 0.3625, and dropping the
  // remainder 0.1125 leaves 0.25. A v near 1 can come out as 1, so dragTo wraps the result for the
  // start.
  float steps = bars_ / grid_;
  float step = 1.0f / steps;
  float t = v + 0.5f / steps;
  return t - std::fmod(t, step);
}

int LoopDisplay::markerFrame(float v) const {
  // The added half frame rounds to the nearest of the 120 pictures, and the remainder brings a v
  // just below 1 back to frame 0.
  int frame = static_cast<int>(kMarkerFrames * (0.5f / kMarkerFrames + v)) % kMarkerFrames;
  return frame < 0 ? frame + kMarkerFrames : frame;
}

CPoint LoopDisplay::markerCentre(float v) const {
  float a = v * kTwoPi;
  return CPoint(size.left + centre_.x + static_cast<int>(std::lround(std::sin(a) * kMarkerRadius)),
                size.top + centre_.y - static_cast<int>(std::lround(std::cos(a) * kMarkerRadius)));
}

// Paints from back to front, in pixels relative to the view: face, disc, the part outside the
// loop, tail, waveform, then the face again at alpha 128 so that it shows through what covered it.
void LoopDisplay::makeRing() {
  int w = size.width(), h = size.height();
  ring_ = std::make_unique<COffscreenContext>(getFrame(), w, h);
  ++builds_;
  COffscreenContext& c = *ring_;
  CBitmap* face = faces_[face_];
  CRect all(0, 0, w, h);
  if (face) face->draw(&c, all);

  std::vector<CPoint> points;
  for (int i = 0; i < 60; ++i) points.push_back(onCircle(centre_, i / 60.0f, kDiscRadius));
  c.setFillColor(colours_[1]);
  c.fillPolygon(points.data(), static_cast<int>(points.size()));

  // The disc outside the loop: from the end clockwise round to the start.
  float outside = start_ - end_;
  // A start of 0.25 and an end of 0.75 give -0.5, so the outside is the half turn from 0.75 round
  // to 0.25. A loop from 0 to 1 gives 0 and nothing is darkened.
  if (outside < 0.0f) outside += 1.0f;
  if (outside > 0.0f) {
    points.assign(1, centre_);
    float step = 0.103f / kTwoPi;
    for (float t = 0.0f; t < outside; t += step)
      points.push_back(onCircle(centre_, end_ + t, kDiscRadius));
    points.push_back(onCircle(centre_, end_ + outside, kDiscRadius));
    c.setFillColor(colours_[3]);
    c.fillPolygon(points.data(), static_cast<int>(points.size()));
  }

  if (play_ >= 0.0f) {
    // Behind the play position in the direction of play.
    float behind = reverse_ ? 1.0f : -1.0f;
    // Eight thin triangles run back from the play position over 0.05 of a turn, fading towards
    // colours_[5], which equals the disc's colour, so the tail melts into it.
    for (int i = 0; i < kTailSteps; ++i) {
      float a = play_ + behind * kTail * i / kTailSteps;
      float b = play_ + behind * kTail * (i + 1) / kTailSteps;
      CPoint tri[] = {centre_, onCircle(centre_, a, kDiscRadius),
                      onCircle(centre_, b, kDiscRadius)};
      c.setFillColor(mix(colours_[4], colours_[5], static_cast<float>(i) / kTailSteps));
      c.fillPolygon(tri, 3);
    }
  }

  if (hasWave_) {
    int low = static_cast<int>(std::min(start_, end_) * kBins);
    int high = static_cast<int>(std::max(start_, end_) * kBins);
    bool loopInside = start_ <= end_;
    auto band = [&](int from, int to, const CColor& colour) {
      if (to <= from) return;
      points.clear();
      // The last bin is included so that adjoining bands share an edge; index 512 wraps to bin 0
      // and closes the ring.
      for (int i = from; i <= to; ++i)
        points.push_back(onCircle(centre_, static_cast<float>(i) / kBins, outer_[i % kBins]));
      for (int i = to; i >= from; --i)
        points.push_back(onCircle(centre_, static_cast<float>(i) / kBins, inner_[i % kBins]));
      c.setFillColor(colour);
      c.fillPolygon(points.data(), static_cast<int>(points.size()));
    };
    const CColor& bright = colours_[0];
    const CColor& dim = colours_[2];
    // When start lies past end, the loop runs through 12 o'clock and the colours swap: start 0.75
    // and end 0.25 make bins 0 to 128 and 384 to 512 bright, and the middle dim.
    band(0, low, loopInside ? dim : bright);
    band(low, high, loopInside ? bright : dim);
    band(high, kBins, loopInside ? dim : bright);
  }
  if (face) face->drawAlphaBlend(&c, all, CPoint(), 128);
}

void LoopDisplay::draw(CDrawContext* context) {
  if (!context) return;
  if (!ring_) makeRing();
  int w = size.width(), h = size.height();
  // Markers go onto a fresh copy, which leaves the cached ring free of them and puts the finished
  // picture on screen in one step.
  COffscreenContext off(getFrame(), w, h);
  ring_->copyFrom(&off, CRect(0, 0, w, h));
  auto marker = [&](CBitmap* picture, float v) {
    if (!picture) return;
    int frame = markerFrame(v);
    CPoint c = markerCentre(v);
    int x = c.x - size.left - kMarkerSize / 2, y = c.y - size.top - kMarkerSize / 2;
    picture->drawTransparent(&off, CRect(x, y, x + kMarkerSize, y + kMarkerSize),
                             CPoint(frame % 10 * kMarkerSize, frame / 10 * kMarkerSize));
  };
  marker(startMarker_, start_);
  marker(endMarker_, end_);
  off.copyFrom(context, size);
  setDirty(false);
}

float LoopDisplay::angleAt(const CPoint& where) const {
  float dx = static_cast<float>(where.x - size.left - centre_.x);
  float dy = static_cast<float>(where.y - size.top - centre_.y);
  return wrapTurn(std::atan2(dx, -dy));
}

int LoopDisplay::hitTest(const CPoint& where) const {
  long dx = where.x - size.left - centre_.x, dy = where.y - size.top - centre_.y;
  long d2 = dx * dx + dy * dy;
  float phi = angleAt(where);
  // The squared limits are radii 120, 130 and 140, which spares a square root. The windows differ
  // between the two rims so that markers at the same spot can both be taken: there, directly at
  // the marker, the inner rim takes the start and the outer rim the end. Where windows overlap,
  // the start wins.
  constexpr float k = kPi / 35.0f;
  bool inner = d2 >= 14400 && d2 <= 16900;
  bool outer = d2 > 16900 && d2 <= 19600;
  float s = start_ * kTwoPi, e = end_ * kTwoPi;
  if ((inner && inWindow(phi, s - k, s + 2 * k)) || (outer && inWindow(phi, s + k, s + 2 * k)))
    return kStart;
  if ((inner && inWindow(phi, e - 2 * k, e - k)) || (outer && inWindow(phi, e - 2 * k, e + k)))
    return kEnd;
  return kNone;
}

// Keeps v out of the open window low .. low + kGap (in turns, wrapping):
// inside it, v goes to the edge on the side the marker comes from, so a
// fast drag stops short of the other marker instead of jumping onto it.
float LoopDisplay::keepOut(float v, float low, float from) {
  float d = frac(v - low);
  if (d > 0.0f && d < kGap) {
    // Measured clockwise from low, anything past the point opposite the window's middle (0.505) is
    // nearer from below. With low 0.49 and v 0.495, a marker from 0.3 measures 0.81 and stops at
    // 0.49; one from 0.7 measures 0.21 and stops at 0.5.
    bool fromBelow = frac(from - low) > 0.5f + kGap / 2 || frac(from - low) == 0.0f;
    v = fromBelow ? low : low + kGap;
  }
  return frac(v);
}

CMouseEventResult LoopDisplay::onMouseDown(CPoint& where, int buttons) {
  if (!mouseEnabled || !(buttons & kLButton)) return kMouseEventNotHandled;
  int hit = hitTest(where);
  if (hit == kNone && !lock_) return kMouseEventHandled;
  // A locked display dragged anywhere moves the start, the end follows.
  dragging_ = hit == kNone ? kStart : hit;
  startAngle_ = (dragging_ == kStart ? start_ : end_) * kTwoPi;
  mouseAngle_ = angleAt(where);
  lockDistance_ = frac(end_ - start_);
  return kMouseEventCapture;
}

void LoopDisplay::dragTo(const CPoint& where) {
  // Works from the angles at the press, not the last move, so rounding and snapping do not add up.
  // A marker at 0.25 pressed at 0.26 and dragged to 0.36 goes to 0.35, without jumping to the
  // mouse.
  float v = wrapTurn(startAngle_ + (angleAt(where) - mouseAngle_)) / kTwoPi;
  float s = start_, e = end_;
  if (dragging_ == kStart) {
    v = keepOut(v, e - kGap, s);
    if (snap_) v = snapValue(v);
    s = v >= 1.0f ? 0.0f : v;
    if (lock_) {
      float other = frac(s + lockDistance_);
      if (snap_) other = snapValue(other);
      e = other <= 0.0f ? 1.0f : std::min(other, 1.0f);
    }
  } else {
    v = keepOut(v, s, e);
    if (snap_) v = snapValue(v);
    e = v <= 0.0f ? 1.0f : std::min(v, 1.0f);
    if (lock_) {
      float other = frac(e - lockDistance_);
      if (snap_) other = snapValue(other);
      s = other >= 1.0f ? 0.0f : other;
    }
  }
  // With snap on, moves within one step end here, with no rebuild and no report.
  if (s == start_ && e == end_) return;
  start_ = s;
  end_ = e;
  dropPicture();
  redraw();
  // Both ends are stored before the listener runs, so it can read them with getStart and getEnd;
  // the control's own value is not set here.
  if (listener) listener->valueChanged(frameContext(), this);
}

CMouseEventResult LoopDisplay::onMouseMoved(CPoint& where, int) {
  if (dragging_ != kNone) dragTo(where);
  return kMouseEventHandled;
}

CMouseEventResult LoopDisplay::onMouseUp(CPoint&, int buttons) {
  // While the left button is still down, releasing another one does not end the drag.
  if (!(buttons & kLButton)) dragging_ = kNone;
  return kMouseEventHandled;
}

void LoopDisplay::onMouseCancel() { dragging_ = kNone; }

}  // namespace korval
