// The plug-in's editor window: builds its controls from the layout table
// when the host opens it, tears them down when the host closes it, turns
// what the controls report into commands on the instrument, and in each
// idle call shows what the audio thread published (held pads, the play
// position, the last note, the change counters). It reaches the
// instrument only through the EditorFace and its EditorChannel.
//
// The object lives as long as the plug-in; its window, controls and
// pictures exist only between open and close. The window is 535 wide and
// 394 high, or 579 with the lower panel (keyboard, browser, program
// buttons) shown.
// user-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "editor/browser_state.h"
#include "editor/controls/controls.h"
#include "editor/editor_face.h"
#include "editor/editor_layout.h"
#include "host/gui/controls.h"
#include "host/gui/gui_editor.h"
#include "program/parameter_table.h"

namespace korval {

class PlayerEditor : public AEffGUIEditor,
                     public CControlListener,
                     public KeyboardDropTarget,
                     public CurrentPadSource {
 public:
  static constexpr int kButtonCount = 12;
  static constexpr int kFaderCount = 5;
  static constexpr int kGroupCapacity = 16;

  // `host` shows the editor (a plug-in format's adapter); `face` is the
  // instrument it works on.
  PlayerEditor(EditorHost* host, EditorFace& face);
  ~PlayerEditor() override;

  bool open(void* parentWindow) override;
  void close() override;
  void idle() override;
  // Key strokes are never passed on: the host keeps them.
  std::int32_t onKeyDown(std::int32_t, std::int32_t, std::int32_t) override { return -1; }
  // The host's parameter writes reach the displays through the change
  // counters polled in idle; this only posts an update.
  void setParameter(std::int32_t index, float value);

  // The wait cursor (1) over the window while a sample is prepared, or
  // the default one (0); nothing while the window is closed.
  void setCursor(int kind);

  // The command handler of every control.
  void valueChanged(CDrawContext* context, CControl* control) override;

  // ---- KeyboardDropTarget ----
  int chosenCategory() const override { return browser_.chosenCategory; }
  int sampleCount(int category, int subcategory) const override;
  void assignPadFromLibrary(int note, int category, int subcategory, int sample) override;
  void assignPadFromPreview(int note, int sourcePad) override;
  // ---- CurrentPadSource ----
  int currentPad() const override { return currentPad_; }

  // ---- refresh operations ----
  void refreshParameterControls();
  void refreshTempoEdits();
  void refreshLoopDisplay();
  void refreshInfoLine();
  void refreshKeyMarks();
  // One key (0..23) or, with -1, all of them.
  void resetKeyStates(int key);
  void refreshAll();
  // Makes `pad` (0..47, or -1) the pad the controls show.
  void selectPad(int pad);

  // ---- state, for the plug-in and for tests ----
  bool isOpen() const { return opened_; }
  bool isExpanded() const { return expanded_; }
  bool lowerPanelShown() const { return lowerShown_; }
  int lastPlayedNote() const { return lastPlayedNote_; }
  int rangeAnchor() const { return rangeAnchor_; }
  const BrowserState& browser() const { return browser_; }
  const char* infoText() const { return infoText_; }
  // The pads an edit applies to now (Alt held: all of them).
  std::array<bool, kPadCount> padMask() const;

  // The controls, by their job (null while the window is closed).
  LoopDisplay* loopDisplay() const { return loopDisplay_; }
  PadKeyboard* keyboard() const { return keyboard_; }
  KeyButton* key(int k) const { return keys_[static_cast<std::size_t>(k)]; }
  ToggleButton* button(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
  CControl* parameterControl(int slot) const {
    return parameterControls_[static_cast<std::size_t>(slot)];
  }
  FaderControl* fader(int i) const { return faders_[static_cast<std::size_t>(i)]; }
  ChoiceMenu* snapMenu() const { return snapMenu_; }
  ChoiceMenu* filterTypeMenu() const { return filterTypeMenu_; }
  ChoiceMenu* filterSlopeMenu() const { return filterSlopeMenu_; }
  ChoiceMenu* outputMenu() const { return outputMenu_; }
  ChoiceMenu* categoryMenu() const { return categoryMenu_; }
  CTextEdit* tempoEdit() const { return tempoEdit_; }
  CTextEdit* semitoneEdit() const { return semitoneEdit_; }
  CTextEdit* fineEdit() const { return fineEdit_; }
  CParamDisplay* infoLine() const { return infoLine_; }
  COnOffButton* panelBar() const { return panelBar_; }
  COnOffButton* lamp() const { return lamp_; }
  BrowserList* contentList() const { return contentList_; }
  BrowserList* samplesList() const { return samplesList_; }
  AboutSplash* aboutSpot(int i) const { return about_[static_cast<std::size_t>(i)]; }
  CBitmap* picture(int id) const;

  // Button table order: filter on/off, loop, one shot, reverse, lock,
  // process, formants, up, new, load, save, radar.
  enum ButtonIndex : int {
    kFilterButton = 0,
    kLoopButton,
    kOneShotButton,
    kReverseButton,
    kLockButton,
    kProcessButton,
    kFormantsButton,
    kUpButton,
    kNewButton,
    kLoadButton,
    kSaveButton,
    kRadarButton,
  };

 private:
  struct ButtonGroup {
    std::array<ToggleButton*, kGroupCapacity> members{};
    int count = 0;
    float value = 0.0f;
  };

  // A pad's parameter as the controls show it (shownValue).
  float shown(int pad, SlotParameter p) const {
    return shownValue(p, face_.parameter(parameterIndex(pad, p)));
  }

  // ---- window and layout (player_editor.cpp) ----
  void loadPictures();
  void releasePictures();
  void buildControls();
  void buildKeyboard();
  void buildCategoryMenu();
  void showLowerPanel(bool show);
  void destroyLowerPanel();
  int modifiers();
  void pollVoices();
  void pollRadar();
  void pollPlayPosition();

  // ---- commands (editor_commands.cpp) ----
  void updateGroups(CControl* control);
  void parameterEdited(int tag, float value);
  void keyChanged(int tag, float value);
  void contentListClicked();
  void samplesListClicked();
  void upClicked();
  void togglePanel();
  void newKit();
  void processPads();
  void chooseSubcategory(int category, int subcategory);
  void showPadInBrowser(int pad);

  // ---- the edits' text conversions (text_conversions.cpp) ----
  void installTextConversions();

  // ---- browser lists (browser_lists.cpp) ----
  void listCategories();
  void listSubcategories(int category);
  void listSamples(int category, int subcategory);
  void finishList(BrowserList* list, int scroll, int selection);

  EditorFace& face_;

  LoopDisplay* loopDisplay_ = nullptr;
  PadKeyboard* keyboard_ = nullptr;
  std::array<KeyButton*, layout::kKeyCount> keys_{};
  std::array<ToggleButton*, kButtonCount> buttons_{};
  ChoiceMenu* snapMenu_ = nullptr;
  ChoiceMenu* filterTypeMenu_ = nullptr;
  ChoiceMenu* filterSlopeMenu_ = nullptr;
  std::array<FaderControl*, kFaderCount> faders_{};
  CTextEdit* tempoEdit_ = nullptr;
  CTextEdit* semitoneEdit_ = nullptr;
  CTextEdit* fineEdit_ = nullptr;
  ChoiceMenu* categoryMenu_ = nullptr;
  CParamDisplay* infoLine_ = nullptr;
  ChoiceMenu* outputMenu_ = nullptr;
  COnOffButton* panelBar_ = nullptr;
  COnOffButton* lamp_ = nullptr;
  std::array<AboutSplash*, 3> about_{};
  BrowserList* contentList_ = nullptr;
  BrowserList* samplesList_ = nullptr;
  CColor listHighlight_{87, 87, 89, 0};
  CColor listSecond_{126, 124, 124, 0};

  int currentPad_ = -1;
  int rangeAnchor_ = kFirstKitPad;
  int lastPlayedNote_ = -1;
  char infoText_[256] = {};
  bool expanded_ = false;
  std::array<CBitmap*, layout::kPictureCount> pictures_{};
  bool lowerShown_ = false;
  std::array<ButtonGroup, 4> groups_{};
  std::array<CControl*, kSlotParameterCount> parameterControls_{};
  std::array<bool, kPreviewPadCount> playingRows_{};
  std::array<bool, kPreviewPadCount> shownPlayingRows_{};
  BrowserState browser_;
  bool opened_ = false;
  std::int32_t seenRegionCount_ = 0;
  std::int32_t seenProgramLoadCount_ = 0;
  // The play position's repaint limit: when the ring was last redrawn and
  // for which position.
  std::uint32_t lastRepaint_ = 0;
  float drawnPosition_ = -1.0f;
};

}  // namespace korval
