#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "model/uint128.hpp"

namespace velloquin::model {

// A span of a monotonic clock as the records' elapsedMs: whole milliseconds, rounded down, and 0
// for a span that runs backwards.
inline UInt128 whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return UInt128(static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)));
}

}  // namespace velloquin::model
