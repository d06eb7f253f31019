// Reading a PNG held in memory into a cairo surface (the embedded pictures
// and the tools' picture checks both decode this way).
#pragma once

#include <cairo.h>

#include <cstddef>

namespace korval {

// The PNG's own surface, or a surface in an error state when the bytes are
// not a whole PNG; the caller destroys it either way.
cairo_surface_t* pngSurfaceFromMemory(const unsigned char* data, std::size_t size);

}  // namespace korval
