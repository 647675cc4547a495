#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

// Size arithmetic that never wraps: checked forms report an overflow as an absent value, saturating forms
// stop at the type's maximum.
namespace velloquin::limits {

template <std::unsigned_integral T>
constexpr std::optional<T> checked_add(T a, T b) {
  if (a > std::numeric_limits<T>::max() - b) return std::nullopt;
  return static_cast<T>(a + b);
}

template <std::unsigned_integral T>
constexpr std::optional<T> checked_mul(T a, T b) {
  if (a != 0 && b > std::numeric_limits<T>::max() / a) return std::nullopt;
  return static_cast<T>(a * b);
}

template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
  return checked_add(a, b).value_or(std::numeric_limits<T>::max());
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, T b) {
  return checked_mul(a, b).value_or(std::numeric_limits<T>::max());
}

// A float to unsigned 64-bit with saturation: NaN and anything not above 0 give 0, anything at or beyond
// 2^64 (infinity included) gives the largest value, the rest is truncated toward zero.
constexpr std::uint64_t saturating_f64_to_u64(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 18'446'744'073'709'551'616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace velloquin::limits
