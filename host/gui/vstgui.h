// The GUI kit: an editor base (AEffGUIEditor), the frame with its views and
// controls, bitmaps from the embedded pictures, drawing contexts and
// off-screen pictures, drawn with cairo into an X11 child window of the
// host's window or into memory (headless). Controls include this header and
// never xcb or cairo.
// user-interface thread only: the host calls the editor from its GUI thread.
#pragma once

#include "host/gui/bitmap.h"
#include "host/gui/controls.h"
#include "host/gui/draw_context.h"
#include "host/gui/frame.h"
#include "host/gui/geometry.h"
#include "host/gui/gui_editor.h"
#include "host/gui/option_menu.h"
#include "host/gui/view.h"
