// Must not compile: a control the layout table does not name.
#include "editor/editor_layout.h"

constexpr const korval::layout::Place& kMissing = korval::layout::place("no such control");
