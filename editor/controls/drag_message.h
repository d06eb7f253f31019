// The message a dragged browser row sends, through the kit's notify, to
// the view under the pointer: OVER while the pointer moves (the receiver
// sets `accept` when it would take the row), DROP once when the button
// comes up over a view that accepted.
// user-interface thread only.
#pragma once

#include <cstdint>

namespace korval {

inline constexpr std::int32_t kDragCode = 0x44524147;  // 'DRAG'
inline constexpr std::int32_t kDragOver = 0x4F564552;  // 'OVER'
inline constexpr std::int32_t kDragDrop = 0x44524F50;  // 'DROP'

struct DragMessage {
  std::int32_t code = kDragCode;
  std::int32_t kind = kDragOver;
  // OVER: the pointer now; DROP: where the drag started (frame pixels).
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The dragged row's mark: 0 category, 1 subcategory, 2 sample, 3 a
  // sample that is playing.
  std::int32_t type = 0;
  // DROP: the dragged row's item number (a subcategory or sample number);
  // null for OVER.
  const std::int32_t* item = nullptr;
  // OVER: set to 1 by a receiver that takes rows of this type.
  std::int32_t accept = 0;
  // DROP: where the button came up.
  std::int32_t dropX = 0;
  std::int32_t dropY = 0;
};

// The message in `message` when it is a drag message, else null.
inline DragMessage* asDragMessage(void* message) {
  auto* m = static_cast<DragMessage*>(message);
  return m && m->code == kDragCode ? m : nullptr;
}

}  // namespace korval
