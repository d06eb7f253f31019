# Fails when a source file includes a header of a folder its component may
# not use. The components are linked one way only:
#
#   program <- content <- voice <- instrument <- plugin
#
# The instrument knows of the editor only the face it implements and the
# channel it publishes on; the plug-in (a format's adapter) makes the
# editor. host/ holds the VST 2 layer, the OS stand-ins and the GUI kit
# below them all; only the adapter and the tool's test host (which loads
# the built plug-in as a host does) speak VST 2. An entry is a folder or
# one header; tests/ may use everything.
#
#   cmake -DSOURCE_DIR=<tree> -P include_direction.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_program "program")
set(allowed_content "content;program;host/platform")
set(allowed_voice "voice;content;program")
set(allowed_instrument
  "instrument;voice;content;program;host/platform;editor/editor_face.h;editor/editor_channel.h")
set(allowed_editor "editor;content;program;host/gui;host/platform")
set(allowed_plugin "plugin;instrument;editor;voice;content;program;host/gui;host/vst2;host/platform")
set(allowed_tools "tools;instrument;editor;voice;content;program;host/vst2/vst2.h;host/platform")
set(allowed_bench "bench;tools;instrument;voice;content;program;host/platform")
set(allowed_host/vst2 "host/vst2")
set(allowed_host/platform "host/platform")
set(allowed_host/gui "host/gui;host/platform")
set(components program content voice instrument editor plugin tools bench host/vst2 host/platform
  host/gui)

set(wrong "")
set(checked 0)
foreach(component ${components})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${component}/*.h ${SOURCE_DIR}/${component}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # a file next to the includer
      endif()
      math(EXPR checked "${checked} + 1")
      set(ok FALSE)
      foreach(entry ${allowed_${component}})
        string(LENGTH "${entry}/" n)
        string(SUBSTRING "${header}" 0 ${n} prefix)
        if(header STREQUAL entry OR prefix STREQUAL "${entry}/")
          set(ok TRUE)
          break()
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND wrong "${source}: includes \"${header}\" (${component} may use: ${allowed_${component}})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "includes that run the wrong way:\n  ${text}")
endif()
message(STATUS "${checked} includes checked, none runs the wrong way")
