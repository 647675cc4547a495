#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velloquin::framework::automation {

// The bytes of a text in the standard base64 alphabet (RFC 4648, with '+' and '/'), padded
// with '=' to a multiple of four characters. Anything else (other characters, missing or
// misplaced padding, stray bits in the last group) gives nothing.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace velloquin::framework::automation
