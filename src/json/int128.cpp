/*
 * Turns 128-bit integers into decimal text through fmt, writing straight onto the end of the
 * caller's string.
 */
#include "json/int128.hpp"

#include <iterator>

#include <fmt/format.h>

namespace velloquin::json {

void append_decimal(std::string& out, UInt128 value) {
  fmt::format_to(std::back_inserter(out), "{}", value);
}

void append_decimal(std::string& out, Int128 value) {
  fmt::format_to(std::back_inserter(out), "{}", value);
}

}  // namespace velloquin::json
