// The demo library that `korval pack --demo` writes: loops synthesised
// here, deterministically (the same bytes on every run and machine), so
// that a new user has music to play without any outside content.
#pragma once

#include "tools/zsn_writer.h"

namespace korval::tools {

// Five categories (Drums, FX, Keys, Pads, Synth Bass), three subcategories
// each, four loops per subcategory of 1, 2 or 4 bars at 85..140 BPM,
// 44.1 kHz, mono and stereo, every second loop masked.
ZsnLibrary buildDemoLibrary();

}  // namespace korval::tools
