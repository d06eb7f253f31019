// The editor's pictures, embedded into the library at build time from
// editor/resources/<id>.png, so that the plug-in needs no files beside it.
#pragma once

#include <cstddef>

namespace korval {

struct ResourceData {
  const unsigned char* data = nullptr;  // PNG bytes
  std::size_t size = 0;
};

inline constexpr int kFirstResourceId = 128;
inline constexpr int kLastResourceId = 148;

// Answers an empty record for an id that has no picture.
ResourceData findResource(int id);

}  // namespace korval
