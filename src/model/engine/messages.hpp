#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velloquin::model::engine {

// The texts of every record-reading failure. Each is complete on its own; the
// text reader appends " at line L column C" where a position applies.

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::uint64_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown field `k`, expected <list>", or "..., there are no fields" for an empty list.
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
// The form without a list, for members left over from a buffer.
std::string unknown_field_bare(std::string_view key);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants);

// Descriptions of a value that was found where something else was expected.
std::string describe_bool(bool value);
std::string describe_unsigned(std::uint64_t value);
std::string describe_signed(std::int64_t value);
std::string describe_float(double value);
// An integer by the text it was written with, for one beyond 64 bits.
std::string describe_integer_text(std::string_view digits);
std::string describe_string(std::string_view value);
inline constexpr std::string_view kDescribeNull = "null";
inline constexpr std::string_view kDescribeSequence = "sequence";
inline constexpr std::string_view kDescribeMap = "map";

// "struct X" and "struct X with N elements" / "with 1 element".
std::string struct_expected(std::string_view name);
std::string struct_length_expected(std::string_view name, std::size_t members);
// The expected text of a positional buffered array that is too long: "N elements in sequence".
std::string sequence_length_expected(std::size_t members);
inline constexpr std::string_view kFewerElements = "fewer elements in array";

}  // namespace velloquin::model::engine
