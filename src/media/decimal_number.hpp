#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers as FFmpeg and FFprobe print them inside their texts ("12.5", "30000", "1e-3", "N/A").
namespace velloquin::media {

// A decimal floating-point number, the whole text and nothing else: an optional sign, digits with an
// optional point (at least one digit on one side of it), an optional exponent (e or E, an optional
// sign, digits); or inf, infinity or nan in any letter case after the optional sign. No white space.
// A value beyond the double range gives an infinity; one too small to represent gives zero (each with
// the text's sign).
std::optional<double> parse_decimal_float(std::string_view text);

// An unsigned 64-bit decimal integer: digits only, one optional leading "+", no blanks, within range.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace velloquin::media
