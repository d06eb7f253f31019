// The plug-in's editor window, on the face the instrument implements,
// shown to the host through the VST 2 editor seam.
#include <new>

#include "editor/player_editor.h"
#include "plugin/engine.h"
#include "plugin/vst2_editor.h"

namespace korval {

bool createPlayerEditor(PlayerPlugin& plugin) {
  // The seam registers itself with the plug-in, which then owns it; it
  // owns the editor.
  auto* seam = new (std::nothrow) Vst2Editor(&plugin);
  if (!seam) return false;
  auto* editor = new (std::nothrow) PlayerEditor(seam, plugin.instrument());
  if (!editor) return false;
  seam->attach(editor);
  return true;
}

PlayerEditor* playerEditorOf(vst2::AEffEditor* editor) {
  auto* seam = dynamic_cast<Vst2Editor*>(editor);
  return seam ? dynamic_cast<PlayerEditor*>(seam->editor()) : nullptr;
}

void setPlayerEditorCursor(vst2::AEffEditor* editor, int kind) {
  if (PlayerEditor* e = playerEditorOf(editor)) e->setCursor(kind);
}

}  // namespace korval
