// Plug-in core: entry point, the instance classes, parameters, the program
// record and chunks, MIDI intake, the audio loop, the process guard, program
// files and the file dialog. This is the header other subsystems include.
//
// Threads: the host's user-interface thread calls the dispatcher operations;
// the audio thread calls process, processReplacing and processEvents.
#pragma once

#include "plugin/engine.h"
#include "plugin/event_queue.h"
#include "program/process_guard.h"
#include "program/program_data.h"
