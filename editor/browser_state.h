// What the browser remembers between clicks and across a close and open:
// the subcategory chosen, and where each list stood in each of its modes.
// user-interface thread only.
#pragma once

#include <cstdint>

namespace korval {

struct BrowserState {
  std::int32_t chosenCategory = -1;
  std::int32_t chosenSubcategory = -1;
  std::int32_t categoryScroll = 0;
  std::int32_t categorySelection = -1;
  std::int32_t subcategoryScroll = 0;
  std::int32_t subcategorySelection = 0;
  std::int32_t sampleSelection = -1;
};

}  // namespace korval
