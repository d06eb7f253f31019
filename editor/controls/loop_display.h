// The circular loop display: the current pad's sample as a ring-shaped
// waveform, the loop from start to end as its bright part, the snap grid
// as ticks on the face, the play position as a fading tail and two
// markers on the rim, start and end, that the mouse drags.
//
// Values 0..1 run clockwise from 12 o'clock. A drag keeps each marker out
// of a window of 0.01 of a turn before the other (start) or after it
// (end), snaps to grid / bars when snap is on, and with lock on moves the
// other marker along at the same distance. A start of 1.0 is stored as 0
// and an end of 0 as 1.0. Every change during a drag is reported (the
// editor writes Start and End).
//
// Everything but the markers is drawn once into a cached ring picture,
// dropped whenever something it shows changes.
// user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/gui/draw_context.h"
#include "host/gui/view.h"

namespace korval {

class LoopDisplay : public CControl {
 public:
  static constexpr int kBins = 512;
  static constexpr int kMarkerFrames = 120;
  static constexpr int kMarkerSize = 52;
  static constexpr float kGap = 0.01f;  // the nearest the markers come
  // The longest loop (in bars) and the finest grid (of a bar) it shows.
  static constexpr float kMostBars = 1024.0f;
  enum Marker : int { kNone = 0, kStart, kEnd };

  // `faces` are the face pictures with 1, 2, 4, 8, 16 and 32 ticks.
  LoopDisplay(const CRect& size, CControlListener* listener, std::int32_t tag,
              const std::array<CBitmap*, 6>& faces, CBitmap* startMarker, CBitmap* endMarker);
  ~LoopDisplay() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  void onMouseCancel() override;

  // 16-bit frames of one or two channels; null or 0 frames clears it.
  void setWaveform(const std::int16_t* left, const std::int16_t* right, int frames);
  void clearWaveform() { setWaveform(nullptr, nullptr, 0); }
  bool hasWaveform() const { return hasWave_; }
  // The ring's outer and inner radius at bin `bin`.
  float outerRadius(int bin) const { return outer_[bin & (kBins - 1)]; }
  float innerRadius(int bin) const { return inner_[bin & (kBins - 1)]; }

  void setStart(float v);
  void setEnd(float v);
  float getStart() const { return start_; }
  float getEnd() const { return end_; }
  // -1 = not playing; drawn at once only when playing starts or stops.
  void setPlayPosition(float p);
  float getPlayPosition() const { return play_; }
  // From a Quantize value q: its snap entry's grid (1, 1/2 ... 1/32 of a
  // bar), or snap off for the "off" entry.
  void setSnapFromQuantize(float q);
  void setSnap(bool on) { snap_ = on; }
  bool getSnap() const { return snap_; }
  // Grid as a fraction of a bar; picks the face with as many ticks as
  // there are grid steps in the loop (at most 32).
  void setGrid(float grid);
  float getGrid() const { return grid_; }
  void setBars(float bars);
  float getBars() const { return bars_; }
  void setLock(bool on) { lock_ = on; }
  bool getLock() const { return lock_; }
  void setReverse(bool on);
  // v rounded to the nearest multiple of grid / bars.
  float snapValue(float v) const;
  // The face in use: 2^faceIndex() ticks.
  int faceIndex() const { return face_; }
  // Forgets the ring picture; the next draw makes it again.
  void dropPicture() {
    ring_.reset();
    setDirty();
  }
  int ringPictureBuilds() const { return builds_; }
  // Which marker a press at `where` (window pixels) takes.
  int hitTest(const CPoint& where) const;
  // The centre of a marker's box in window pixels.
  CPoint markerCentre(float v) const;
  int markerFrame(float v) const;

 private:
  void makeRing();
  float angleAt(const CPoint& where) const;
  void dragTo(const CPoint& where);
  static float keepOut(float v, float low, float from);

  std::array<CColor, 6> colours_;
  std::array<CBitmap*, 6> faces_{};
  CBitmap* startMarker_;
  CBitmap* endMarker_;
  bool snap_ = false;
  bool lock_ = false;
  bool reverse_ = false;
  CPoint centre_{140, 140};
  float start_ = 0.0f;
  float end_ = 1.0f;
  float bars_ = 1.0f;
  float grid_ = 0.125f;
  float play_ = -1.0f;
  int face_ = 0;
  std::array<float, kBins> outer_{};
  std::array<float, kBins> inner_{};
  bool hasWave_ = false;
  std::unique_ptr<COffscreenContext> ring_;
  int builds_ = 0;
  // The drag: which marker, the angles at its start.
  int dragging_ = kNone;
  float startAngle_ = 0.0f;
  float mouseAngle_ = 0.0f;
  float lockDistance_ = 0.0f;
};

}  // namespace korval
