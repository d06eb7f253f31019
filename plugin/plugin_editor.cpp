// The plug-in's editor window, on the face the instrument implements.
#include <new>

#include "editor/player_editor.h"
#include "plugin/engine.h"

namespace korval {

bool createPlayerEditor(PlayerPlugin& plugin) {
  // The editor registers itself with the plug-in, which then owns it.
  return new (std::nothrow) PlayerEditor(&plugin, plugin.instrument()) != nullptr;
}

void setPlayerEditorCursor(vst2::AEffEditor* editor, int kind) {
  if (auto* e = dynamic_cast<PlayerEditor*>(editor)) e->setCursor(kind);
}

}  // namespace korval
