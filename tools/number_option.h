// Numbers given to the korval tool's options. Every numeric option is read
// through readNumber, so that one rule holds for all: the whole text is a
// plain decimal number (an optional sign, digits, and where fractions are
// allowed a point and more digits) within the option's range. Anything
// else (1e9, 0x1F400, inf, " 12", "12 bars") is refused, never read as
// some other number.
#pragma once

#include <string>

namespace korval::tools {

struct NumberRange {
  double lowest, highest;
  bool whole;  // a whole number: no point, no fraction
};

// The number text holds, when it is one within range.
bool readNumber(const std::string& text, const NumberRange& range, double& value);

// What an option takes, for its refusal: "a whole number from 1 to 1000",
// "a number from 20 to 400".
std::string describe(const NumberRange& range);

}  // namespace korval::tools
