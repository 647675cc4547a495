#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/int128.hpp"
#include "json/reader_error.hpp"
#include "json/value.hpp"
#include "model/engine/messages.hpp"

namespace velloquin::model::engine {

// The integer member types and the expected text their errors name.
template <class T>
concept IntegerMember = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t> ||
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, json::UInt128>;

template <IntegerMember T>
constexpr std::string_view integer_expected() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, json::UInt128>) return "u128";
}

// How a number written as an integer beyond 64 bits is judged. A command's arguments take it as
// the float it is classed as; a file (its text, or what was set aside from it) takes it as the
// integer it is written as, so that a too large one is out of its member's range like any other.
enum class LargeIntegers : std::uint8_t { as_floats, as_written };

// A JSON integer without a minus sign into T, if it fits.
template <IntegerMember T>
constexpr bool unsigned_fits(std::uint64_t v, T& out) {
  if constexpr (std::is_same_v<T, json::UInt128>) {
    out = v;
    return true;
  } else {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
}

// A JSON integer with a minus sign into T, if it fits.
template <IntegerMember T>
constexpr bool signed_fits(std::int64_t v, T& out) {
  if constexpr (std::is_same_v<T, json::UInt128> || std::is_unsigned_v<T>) {
    if (v < 0) return false;
    return unsigned_fits(static_cast<std::uint64_t>(v), out);
  } else {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
  }
}

// A JSON number into the integer member T, or the reason it cannot go there (the same for
// every input; the text reader adds the position). An integer in T's range is taken; one
// out of it is "invalid value: integer `<n>`"; a float is "invalid type: floating point
// `<f>`", except that an unsigned 128-bit member takes an integer written beyond 64 bits
// at its exact value, and one beyond 128 bits is "number out of range". Any other integer
// written beyond 64 bits is, as_written, "invalid value: integer `<n>`" with the text as
// written; as_floats, it is the float it reads as.
template <IntegerMember T>
std::optional<std::string> integer_from_number(const json::Number& n, T& out,
                                               LargeIntegers large = LargeIntegers::as_floats) {
  constexpr std::string_view expected = integer_expected<T>();
  switch (n.cls) {
    case json::NumberClass::unsigned_integer:
      if (unsigned_fits(n.u, out)) return std::nullopt;
      return invalid_value(describe_unsigned(n.u), expected);
    case json::NumberClass::signed_integer:
      if (signed_fits(n.i, out)) return std::nullopt;
      return invalid_value(describe_signed(n.i), expected);
    case json::NumberClass::floating:
      break;
  }
  if constexpr (std::is_same_v<T, json::UInt128>) {
    if (n.wide == json::WideInteger::exact) {
      out = n.wide_value();
      return std::nullopt;
    }
    if (n.wide == json::WideInteger::beyond) return std::string(json::kNumberOutOfRange);
  }
  if (large == LargeIntegers::as_written && n.integer_text) {
    return invalid_value(describe_integer_text(*n.integer_text), expected);
  }
  return invalid_type(describe_float(n.f), expected);
}

}  // namespace velloquin::model::engine
