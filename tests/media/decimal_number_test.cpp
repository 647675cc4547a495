/*
 * Tables pair a text with the value that each of two parsers must give, nullopt meaning refused.
 * The whole text has to be a number: blanks, trailing characters and a second sign are refused,
 * while one leading plus is allowed. A value that is too large becomes infinity as a float but is
 * refused as an integer.
 */
#include "media/decimal_number.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velloquin::media {
namespace {

TEST(ParseDecimalFloat, Spellings) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 1e400 is beyond the largest double, about 1.8e308. A zero stays zero even with an exponent too
  // long for any integer type.
  const Case cases[] = {
      {"12.5", 12.5},
      {"+12.5", 12.5},
      {"-0.25", -0.25},
      {"10", 10.0},
      {"5.", 5.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"2.5e+1", 25.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.000e999999999999999999", 0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"N/A", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"++1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"00:01", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal_float(c.text), c.value) << '"' << c.text << '"';
  }
  // NaN differs from itself, so EXPECT_EQ in the table could not check it.
  const auto nan = parse_decimal_float("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // -0.0 equals 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*parse_decimal_float("-1e-400")));
}

TEST(ParseDecimalU64, DigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // 18446744073709551615 is 2^64 - 1; one more must be refused, not wrapped to 0.
  const Case cases[] = {
      {"0", 0u},
      {"250", 250u},
      {"+7", 7u},
      {"007", 7u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-0", std::nullopt},
      {"N/A", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_u64(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace velloquin::media
