# Fails when a target that must serve any plug-in format links one: the
# voice and content test suites, the components below the adapters (the
# instrument and what it is made of), the OS stand-ins, the GUI kit (and
# its tests), the editor and the tool's own code link neither the VST 2
# plug-in nor the VST 2 layer, directly or through what they link. (The
# tool loads the built plug-in as a host does, through the binary
# interface's declarations alone.) The graph is written at
# configure time: one `set(links_<target> ...)` per target, its direct link
# libraries, and `set(targets ...)`.
#
#   cmake -DGRAPH=<file> -P link_direction.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT GRAPH)
  message(FATAL_ERROR "GRAPH is not set")
endif()
include(${GRAPH})

set(format_free voice_tests content_tests gui_tests controls_tests korval_program korval_content
  korval_voice korval_instrument korval_platform korval_gui korval_gui_testing korval_editor_controls
  korval_editor korval_tools korval_zsn_writer korval)
set(formats korval_plugin korval_vst2 KORVAL)

# Every target reached from `start`, with the path to it.
function(reach start out)
  set(seen "")
  set(queue ${start})
  set(path_${start} ${start})
  while(queue)
    list(POP_FRONT queue current)
    foreach(next ${links_${current}})
      if(NOT next IN_LIST targets OR next IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${next})
      set(path_${next} "${path_${current}} -> ${next}")
      list(APPEND queue ${next})
    endforeach()
  endwhile()
  set(found "")
  foreach(target ${seen})
    if(target IN_LIST formats)
      list(APPEND found "${path_${target}}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(wrong "")
set(checked 0)
foreach(target ${format_free})
  if(NOT target IN_LIST targets)
    continue()  # not built in this configuration
  endif()
  math(EXPR checked "${checked} + 1")
  reach(${target} found)
  list(APPEND wrong ${found})
endforeach()

if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "targets that link a plug-in format:\n  ${text}")
endif()
message(STATUS "${checked} targets checked, none links a plug-in format")
