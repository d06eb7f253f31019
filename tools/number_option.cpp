#include "tools/number_option.h"

#include <cstdio>
#include <cstdlib>

namespace korval::tools {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from at, at least one; answers where they end, or npos.
std::size_t digitsFrom(const std::string& text, std::size_t at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at > start ? at : std::string::npos;
}

}  // namespace

bool readNumber(const std::string& text, const NumberRange& range, double& value) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  at = digitsFrom(text, at);
  if (at == std::string::npos) return false;
  if (at < text.size() && text[at] == '.' && !range.whole) at = digitsFrom(text, at + 1);
  if (at != text.size()) return false;
  // Only digits, a sign and a point are left, which strtod reads the same
  // in every locale the tool runs in (it never sets one).
  const double read = std::strtod(text.c_str(), nullptr);
  if (!(read >= range.lowest && read <= range.highest)) return false;
  value = read;
  return true;
}

std::string describe(const NumberRange& range) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s from %.10g to %.10g",
                range.whole ? "a whole number" : "a number", range.lowest, range.highest);
  return text;
}

}  // namespace korval::tools
