// The editor's layout as data: the names of its 21 pictures, the tags its
// controls report, and one table of every control with its rectangle,
// picture, tag and panel. The editor builds its window from this table and
// the artwork generator paints the wells and captions of the background
// from it, so a control and the well it sits on cannot drift apart.
// Header only and free of the GUI kit, so the generator can use it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace korval::layout {

// The pictures, by the resource id each is embedded under.
enum PictureId : int {
  kStartMarkerPicture = 128,
  kEndMarkerPicture = 129,
  kWhiteKeysPicture = 130,
  kBlackKeysPicture = 131,
  kBackgroundPicture = 132,
  kSmallButtonPicture = 133,
  kFace32Picture = 134,
  kFace16Picture = 135,
  kFace8Picture = 136,
  kFace4Picture = 137,
  kFace2Picture = 138,
  kFace1Picture = 139,
  kProcessButtonPicture = 140,
  kFaderHandlePicture = 141,
  kRowMarksPicture = 142,
  kUpArrowPicture = 143,
  kPlayMarkPicture = 144,
  kProgramButtonPicture = 145,
  kPanelBarPicture = 146,
  kLampPicture = 147,
  kAboutPicture = 148,
  kNoPicture = 0,
};
inline constexpr int kFirstPicture = kStartMarkerPicture;
inline constexpr int kPictureCount = 21;

// Tags that are not parameter numbers (those are 0..14).
enum Tag : int {
  kAboutTag = 362,
  kNewTag = 363,
  kLoadTag = 364,
  kSaveTag = 365,
  kRadarTag = 366,
  kProcessTag = 367,
  kFormantsTag = 368,
  kLoopDisplayTag = 370,
  kSemitoneTag = 372,
  kFineTag = 373,
  kTempoTag = 374,
  kContentListTag = 375,
  kSamplesListTag = 376,
  kUpTag = 377,
  kPanelBarTag = 378,
  kLampTag = 379,
  kKeyboardTag = 381,
  kFirstKeyTag = 382,
  kLastKeyTag = 405,
  kLastKeyTagAccepted = 429,
  kCategoryMenuTag = 430,
  kLastSubmenuTag = 454,
};

inline constexpr int kWidth = 535;
inline constexpr int kCollapsedHeight = 394;
inline constexpr int kExpandedHeight = 579;
inline constexpr int kPanelBarHeight = 32;

struct Box {
  int left, top, right, bottom;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
};

enum class Kind {
  kLoopDisplay,
  kToggleButton,
  kChoiceMenu,
  kFader,
  kTextEdit,
  kInfoLine,
  kLamp,
  kPanelBar,
  kAboutSpot,
  kBrowserList,
  kKeyboard,
};
enum class Panel { kUpper, kLower };

// Where a control sits on the background: its well is drawn by the
// generator under every control that has one.
struct Place {
  std::string_view name;
  Kind kind;
  Box box;
  int picture;
  int tag;
  Panel panel;
};

// Rows are in the order the editor creates the controls; the twelve
// buttons are in the order of the editor's button table.
inline constexpr std::array<Place, 37> kPlaces{{
    {"loop display",
     Kind::kLoopDisplay,
     {243, 40, 523, 320},
     kFace32Picture,
     kLoopDisplayTag,
     Panel::kUpper},
    {"filter on/off",
     Kind::kToggleButton,
     {128, 154, 156, 170},
     kSmallButtonPicture,
     7,
     Panel::kUpper},
    {"loop", Kind::kToggleButton, {26, 272, 54, 288}, kSmallButtonPicture, 5, Panel::kUpper},
    {"one shot", Kind::kToggleButton, {69, 272, 97, 288}, kSmallButtonPicture, 5, Panel::kUpper},
    {"reverse", Kind::kToggleButton, {112, 272, 140, 288}, kSmallButtonPicture, 6, Panel::kUpper},
    {"lock", Kind::kToggleButton, {155, 272, 183, 288}, kSmallButtonPicture, 12, Panel::kUpper},
    {"process",
     Kind::kToggleButton,
     {199, 216, 226, 231},
     kProcessButtonPicture,
     kProcessTag,
     Panel::kUpper},
    {"formants",
     Kind::kToggleButton,
     {155, 215, 183, 231},
     kSmallButtonPicture,
     kFormantsTag,
     Panel::kUpper},
    {"up", Kind::kToggleButton, {52, 411, 65, 424}, kUpArrowPicture, kUpTag, Panel::kLower},
    {"new", Kind::kToggleButton, {56, 378, 74, 391}, kProgramButtonPicture, kNewTag, Panel::kLower},
    {"load",
     Kind::kToggleButton,
     {82, 378, 100, 391},
     kProgramButtonPicture,
     kLoadTag,
     Panel::kLower},
    {"save",
     Kind::kToggleButton,
     {108, 378, 126, 391},
     kProgramButtonPicture,
     kSaveTag,
     Panel::kLower},
    {"radar",
     Kind::kToggleButton,
     {134, 378, 152, 391},
     kProgramButtonPicture,
     kRadarTag,
     Panel::kLower},
    {"snap", Kind::kChoiceMenu, {196, 274, 229, 291}, kBackgroundPicture, 13, Panel::kUpper},
    {"filter type", Kind::kChoiceMenu, {127, 85, 161, 102}, kBackgroundPicture, 8, Panel::kUpper},
    {"filter slope", Kind::kChoiceMenu, {127, 121, 161, 138}, kBackgroundPicture, 9, Panel::kUpper},
    {"cutoff", Kind::kFader, {175, 82, 199, 167}, kFaderHandlePicture, 10, Panel::kUpper},
    {"resonance", Kind::kFader, {204, 82, 228, 167}, kFaderHandlePicture, 11, Panel::kUpper},
    {"attack", Kind::kFader, {21, 82, 45, 167}, kFaderHandlePicture, 2, Panel::kUpper},
    {"release", Kind::kFader, {50, 82, 74, 167}, kFaderHandlePicture, 4, Panel::kUpper},
    {"volume", Kind::kFader, {79, 82, 103, 167}, kFaderHandlePicture, 3, Panel::kUpper},
    {"tempo", Kind::kTextEdit, {23, 219, 56, 230}, kBackgroundPicture, kTempoTag, Panel::kUpper},
    {"semitones",
     Kind::kTextEdit,
     {71, 219, 96, 230},
     kBackgroundPicture,
     kSemitoneTag,
     Panel::kUpper},
    {"fine", Kind::kTextEdit, {115, 219, 140, 230}, kBackgroundPicture, kFineTag, Panel::kUpper},
    {"content list",
     Kind::kBrowserList,
     {53, 431, 157, 541},
     kRowMarksPicture,
     kContentListTag,
     Panel::kLower},
    {"info line", Kind::kInfoLine, {23, 326, 227, 342}, kBackgroundPicture, 0, Panel::kUpper},
    {"category menu",
     Kind::kChoiceMenu,
     {23, 326, 227, 342},
     kBackgroundPicture,
     kCategoryMenuTag,
     Panel::kUpper},
    {"activity lamp", Kind::kLamp, {21, 17, 45, 41}, kLampPicture, kLampTag, Panel::kUpper},
    {"samples list",
     Kind::kBrowserList,
     {180, 431, 481, 541},
     kRowMarksPicture,
     kSamplesListTag,
     Panel::kLower},
    {"output", Kind::kChoiceMenu, {163, 380, 183, 389}, kBackgroundPicture, 14, Panel::kLower},
    {"keyboard", Kind::kKeyboard, {198, 372, 478, 408}, kNoPicture, kKeyboardTag, Panel::kLower},
    {"panel bar",
     Kind::kPanelBar,
     {0, 362, 535, 394},
     kPanelBarPicture,
     kPanelBarTag,
     Panel::kUpper},
    {"about logo", Kind::kAboutSpot, {18, 15, 175, 59}, kAboutPicture, kAboutTag, Panel::kUpper},
    {"about title", Kind::kAboutSpot, {350, 10, 520, 35}, kAboutPicture, kAboutTag, Panel::kUpper},
    {"about badge",
     Kind::kAboutSpot,
     {476, 308, 513, 355},
     kAboutPicture,
     kAboutTag,
     Panel::kUpper},
    {"content scroll bar",
     Kind::kBrowserList,
     {157, 431, 171, 541},
     kNoPicture,
     kContentListTag,
     Panel::kLower},
    {"expanded panel bar",
     Kind::kPanelBar,
     {0, 547, 535, 579},
     kPanelBarPicture,
     kPanelBarTag,
     Panel::kUpper},
}};

// Not constexpr on purpose: reached only for a name the table lacks, it
// makes such a call fail to compile where it is evaluated at compile time,
// and stops at once (instead of drawing a control over the loop display)
// where it is not.
[[noreturn]] inline void unknownPlace() noexcept { std::abort(); }

// The row named `name`; the table holds every name the editor asks for.
constexpr const Place& place(std::string_view name) {
  for (const Place& p : kPlaces)
    if (p.name == name) return p;
  unknownPlace();
}

// The keyboard: key k = 0..23 plays kit pad 24 + k. White keys 20 x 36
// from the keyboard's left; black keys 14 x 20 at these left edges.
inline constexpr int kKeyCount = 24;
inline constexpr int kWhiteKeyWidth = 20;
inline constexpr int kWhiteKeyHeight = 36;
inline constexpr int kBlackKeyWidth = 14;
inline constexpr int kBlackKeyHeight = 20;
inline constexpr std::array<int, 10> kBlackKeyLeft{210, 230, 270, 290, 310,
                                                   350, 370, 410, 430, 450};

constexpr bool isBlackKey(int k) {
  const int n = k % 12;
  return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

// Which of the four white-key shapes key k shows: C and F at 0, D, G and A
// at 20, E and B at 40, the first C (with the octave caption) at 60.
constexpr int whiteKeyShape(int k) {
  if (k == 0) return 60;
  switch (k % 12) {
    case 0:
    case 5:
      return 0;
    case 4:
    case 11:
      return 40;
    default:
      return 20;
  }
}

constexpr Box keyBox(int k) {
  const Box board = place("keyboard").box;
  int whites = 0, blacks = 0;
  for (int j = 0; j < k; ++j) (isBlackKey(j) ? blacks : whites) += 1;
  if (isBlackKey(k)) {
    const int x = kBlackKeyLeft[static_cast<std::size_t>(blacks)];
    return {x, board.top, x + kBlackKeyWidth, board.top + kBlackKeyHeight};
  }
  const int x = board.left + kWhiteKeyWidth * whites;
  return {x, board.top, x + kWhiteKeyWidth, board.top + kWhiteKeyHeight};
}

static_assert(keyBox(23).right == place("keyboard").box.right);

// The about picture, centred in the collapsed window and lifted by 10.
inline constexpr Box kAboutDisplay{(kWidth - 397) / 2, (kCollapsedHeight - 322) / 2 - 10,
                                   (kWidth - 397) / 2 + 397,
                                   (kCollapsedHeight - 322) / 2 - 10 + 322};

}  // namespace korval::layout
