// Where the tools find the plug-in when no --plugin is given.
#pragma once

#include <string>

namespace korval::tools {

// $KORVAL_PLUGIN, else the plug-in built beside this tool, else ~/.vst/KORVAL.so.
std::string defaultPluginPath();

}  // namespace korval::tools
