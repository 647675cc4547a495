#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// The 36-character hyphenated lower-case form of the version-4 UUID made from
// `bytes`: the version nibble is set to 4 and the variant bits to 10.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A new random version-4 UUID, as format_uuid_v4 writes it.
IoResult<std::string> random_uuid_v4();

}  // namespace velloquin::platform
