// The editor's own controls: the pad keyboard and its keys, the two-state
// buttons, the menus, the faders, the about picture, the browser lists
// with their scroll bar and row dragging, and the circular loop display.
// They derive from the GUI kit's classes, report through the kit's
// listener and know nothing of the engine: what they need from the editor
// comes through the small interfaces of editor_links.h, and rows dragged
// between them travel as the DragMessage of drag_message.h.
// user-interface thread only, like the kit.
#pragma once

#include "editor/controls/about_splash.h"
#include "editor/controls/browser_list.h"
#include "editor/controls/choice_menu.h"
#include "editor/controls/drag_message.h"
#include "editor/controls/editor_links.h"
#include "editor/controls/fader_control.h"
#include "editor/controls/list_drag_source.h"
#include "editor/controls/list_scroll_bar.h"
#include "editor/controls/loop_display.h"
#include "editor/controls/pad_keyboard.h"
#include "editor/controls/toggle_button.h"
