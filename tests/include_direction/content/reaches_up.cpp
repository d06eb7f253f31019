// A content file that reaches into the plug-in: the include check must refuse it.
#include "content/library.h"
#include "plugin/engine.h"
