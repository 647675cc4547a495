/*
 * Scans the number once from left to right, through sign, integer digits, fraction and exponent,
 * and works out the power of ten by counting digits, so no floating-point conversion can overflow.
 */
#include "text/decimal_magnitude.hpp"

#include <cstddef>

namespace velloquin::text {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::int64_t decimal_magnitude(std::string_view number) {
  std::size_t i = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
  std::int64_t integer_digits = 0;  // significant digits before the point
  std::int64_t leading_zeros = 0;   // zeros after the point before the first other digit
  bool significant = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    // Leading zeros are not counted: "007" has one integer digit and so gives 0.
    if (significant || number[i] != '0') {
      significant = true;
      ++integer_digits;
    }
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (significant) continue;
      if (number[i] == '0') {
        ++leading_zeros;
      } else {
        significant = true;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    for (; i < number.size() && is_digit(number[i]); ++i) {
      // The check comes before the multiplication, so the exponent stays below about 1.1e13 and
      // cannot overflow.
      if (exponent < kCap) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // "123" gives 3 - 1 = 2; "0.05" has one leading zero, giving -(1 + 1) = -2.
  return integer_digits > 0 ? integer_digits - 1 + exponent : -(leading_zeros + 1) + exponent;
}

}  // namespace velloquin::text
