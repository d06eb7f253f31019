// One frame of kit controls drawn the same way by every build: the Linux
// build writes its picture (kit_scene_picture), the Windows build draws it
// in a real window and compares. Pictures, a lit and an unlit lamp, a
// button left out round its transparent corners, text in three sizes and
// alignments, and plain shapes drawn straight into the frame.
#pragma once

#include <cstring>

#include "host/gui/vstgui.h"

namespace korval::test {

inline constexpr int kSceneWidth = 240;
inline constexpr int kSceneHeight = 200;
// The lamp that a click turns on.
inline const CRect kSceneLamp(10, 10, 34, 34);
inline const CPoint kSceneLampMiddle(22, 22);
// Where the text goes: the only place where two builds' anti-aliasing may
// differ by more than rounding.
inline const CRect kSceneText(20, 60, 220, 130);

// Shapes drawn straight into the frame, over the background.
class SceneShapes : public CView {
 public:
  SceneShapes() : CView(CRect(20, 140, 220, 190)) {}
  void draw(CDrawContext* c) override {
    c->setFillColor(CColor{40, 90, 160, 255});
    c->fillRect(CRect(20, 140, 80, 170));
    c->setFrameColor(CColor{250, 220, 40, 255});
    c->drawRect(CRect(90, 140, 140, 180));
    c->moveTo(CPoint(150, 140));
    c->lineTo(CPoint(210, 185));
    const CPoint triangle[] = {CPoint(160, 186), CPoint(215, 150), CPoint(215, 189)};
    c->setFillColor(CColor{200, 30, 30, 255});
    c->fillPolygon(triangle, 3);
    setDirty(false);
  }
};

// The views go into `frame`, reporting to `listener`; the frame owns them.
// Answers the lamp.
inline COnOffButton* buildKitScene(CFrame* frame, CControlListener* listener) {
  CBitmap* back = new CBitmap(132);
  frame->setBackground(back);
  back->forget();
  CBitmap* lamp = new CBitmap(147);
  auto* button = new COnOffButton(kSceneLamp, listener, 379, lamp);
  lamp->forget();
  frame->addView(button);
  CBitmap* beige = new CBitmap(133);
  auto* plain = new COnOffButton(CRect(50, 10, 78, 26), nullptr, 0, beige);
  auto* clear = new COnOffButton(CRect(90, 10, 118, 26), nullptr, 0, beige);
  clear->setTransparency(true);
  beige->forget();
  frame->addView(plain);
  frame->addView(clear);
  struct Line {
    CRect box;
    CFont font;
    CHoriTxtAlign align;
    CParamDisplay::StringConvert text;
  };
  const Line lines[] = {
      {CRect(20, 60, 220, 80), kNormalFontVeryBig, kLeftText,
       [](float, char* s) { std::strcpy(s, "KORVAL 120"); }},
      {CRect(20, 85, 220, 105), kNormalFont, kCenterText,
       [](float, char* s) { std::strcpy(s, "Drums / House A"); }},
      {CRect(20, 110, 220, 130), kNormalFontSmall, kRightText,
       [](float, char* s) { std::strcpy(s, "-6.0 dB"); }},
  };
  for (const Line& l : lines) {
    auto* display = new CParamDisplay(l.box);
    display->setBackColor(CColor{230, 230, 220, 255});
    display->setFrameColor(CColor{230, 230, 220, 255});
    display->setFontColor(CColor{20, 20, 30, 255});
    display->setFont(l.font);
    display->setHoriAlign(l.align);
    display->setStringConvert(l.text);
    frame->addView(display);
  }
  frame->addView(new SceneShapes);
  return button;
}

}  // namespace korval::test
