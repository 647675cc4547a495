#pragma once

#include "json/int128.hpp"

namespace velloquin::model {

// Two members of the records are unsigned 128-bit integers (a file time in milliseconds, an elapsed time).
using json::UInt128;

inline constexpr UInt128 kUInt128Max = ~UInt128{0};

}  // namespace velloquin::model
