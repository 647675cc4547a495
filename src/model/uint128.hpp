#pragma once

#include "json/int128.hpp"

namespace velloquin::model {

// Two members of the records are unsigned 128-bit integers (a file time in milliseconds, an elapsed time).
using Uint128 = json::UInt128;

inline constexpr Uint128 kUint128Max = ~Uint128{0};

}  // namespace velloquin::model
