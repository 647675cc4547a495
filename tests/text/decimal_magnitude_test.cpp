/*
 * Checks from a table that decimal_magnitude gives the power of ten of a number's first
 * significant digit, read from its text.
 */
#include "text/decimal_magnitude.hpp"

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

TEST(DecimalMagnitude, PowerOfTheFirstSignificantDigit) {
  struct Case {
    std::string_view number;
    std::int64_t magnitude;
  };
  // In 15e-3 the 1 stands at power 1, and the exponent makes that -2. A zero gives one place below
  // its last written digit: 0.000 gives -4.
  const Case cases[] = {
      {"1", 0},
      {"9", 0},
      {"10", 1},
      {"123", 2},
      {"-123", 2},
      {"+123", 2},
      {"000123.4", 2},
      {"0.5", -1},
      {"0.05", -2},
      {"-0.05", -2},
      {".05", -2},
      {"15e-3", -2},
      {"1.5E3", 3},
      {"1e+308", 308},
      {"1e309", 309},
      {"0.001e3", 0},
      {"1e-400", -400},
      {"123e-3", -1},
      {"0", -1},
      {"0.000", -4},
      {"1e99999999999999999999", 9'999'999'999'999},  // the exponent stops growing past 2^40
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_magnitude(c.number), c.magnitude) << c.number;
}

}  // namespace
}  // namespace velloquin::text
