// Reading a PNG held in memory into a cairo surface (the embedded pictures
// and the tools' picture checks both decode this way).
#pragma once

#include <cstddef>

#if defined(_WIN32)

namespace korval {

struct Surface;

// The PNG's pixels laid over black in a new picture, or null when the
// bytes are not a whole PNG; the caller deletes it.
Surface* pngSurfaceFromMemory(const unsigned char* data, std::size_t size);

}  // namespace korval

#else

#include <cairo.h>

namespace korval {

// The PNG's own surface, or a surface in an error state when the bytes are
// not a whole PNG; the caller destroys it either way.
cairo_surface_t* pngSurfaceFromMemory(const unsigned char* data, std::size_t size);

}  // namespace korval

#endif
