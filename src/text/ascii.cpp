/*
 * Applies the header's single-character `ascii_lower` across whole texts: one function lowers a
 * copy, the other compares in place without allocating.
 */
#include "text/ascii.hpp"

#include <algorithm>

namespace velloquin::text {

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace velloquin::text
