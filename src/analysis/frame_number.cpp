/*
 * Formats index + 1 as decimal text, answering the one index whose sum would wrap with a literal.
 */
#include "analysis/frame_number.hpp"

#include <limits>

#include <fmt/format.h>

namespace velloquin::analysis {

std::string one_based_frame_number(std::uint64_t index) {
  if (index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return fmt::format("{}", index + 1);
}

}  // namespace velloquin::analysis
