#pragma once

#include <cstdint>
#include <string_view>

namespace velloquin::text {

// The power of ten of the first significant digit of a well-formed decimal number: an optional sign,
// digits with an optional point and fraction, an optional exponent (e or E, an optional sign, digits).
// "123" is 2, "0.05" is -2, "15e-3" is -2. A number without a significant digit counts from just below
// its last written digit. Exponent digits stop counting once past 2^40, far beyond any floating-point range.
//
// A number that a conversion found out of range is too large exactly when this is 0 or more: the range of
// a double spans hundreds of powers of ten on either side of 1.
std::int64_t decimal_magnitude(std::string_view number);

}  // namespace velloquin::text
