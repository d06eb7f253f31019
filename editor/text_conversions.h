// How the three edits of the process settings read and show their text.
// Numbers are read with a point as the decimal mark whatever the host's
// locale says, so "120.00" is 120 in every host.
#pragma once

#include <cstdint>

namespace korval {

inline constexpr float kMinTempo = 60.0f;
inline constexpr float kMaxTempo = 240.0f;
inline constexpr float kDefaultTempo = 120.0f;

// The text's leading decimal number clamped to 60..240 (120 when the text
// holds none).
float readTempo(const char* text);
// The text's leading whole number clamped to low..high (0 when none).
std::int32_t readWhole(const char* text, std::int32_t low, std::int32_t high);
// "%.2f" with a point (a tempo of NaN shows as 120, others at most a
// million either way), and "%d"; `out` has room for 32 characters.
void showTempo(float tempo, char* out);
void showWhole(std::int32_t value, char* out);

}  // namespace korval
