#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "json/int128.hpp"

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

}  // namespace velloquin::model::engine
