#pragma once

#include <cstdint>
#include <span>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Fills `out` from the operating system's cryptographic random source
// (getrandom, or /dev/urandom where that call does not exist).
IoStatus fill_random_bytes(std::span<std::uint8_t> out);

}  // namespace velloquin::platform
