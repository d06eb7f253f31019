// A build without the GUI kit: the plug-in has no editor, and tells the
// host so by leaving the has-editor flag clear.
#include "plugin/engine.h"

namespace korval {

bool createPlayerEditor(PlayerPlugin&) { return true; }
void setPlayerEditorCursor(vst2::AEffEditor*, int) {}
PlayerEditor* playerEditorOf(vst2::AEffEditor*) { return nullptr; }

}  // namespace korval
