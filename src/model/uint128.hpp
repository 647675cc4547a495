#pragma once

#include <cstdint>

namespace velloquin::model {

// Two members of the records are unsigned 128-bit integers (a file time in milliseconds, an elapsed time).
// This is the one place that names the compiler's 128-bit type; everything else uses this alias.
__extension__ typedef unsigned __int128 Uint128;

inline constexpr Uint128 kUint128Max = ~Uint128{0};

}  // namespace velloquin::model
