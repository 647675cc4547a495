/*
 * Pins which texts parse_semantic_version accepts, comparing whole parsed values, and which it
 * refuses by returning an empty optional.
 */
#include "config/semantic_version.hpp"

#include <gtest/gtest.h>

namespace velloquin::config {
namespace {

TEST(SemanticVersion, ReadsTheThreeNumbersAndTheOptionalParts) {
  EXPECT_EQ(parse_semantic_version("0.1.0"), (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30, "", ""}));
  EXPECT_EQ(parse_semantic_version("1.0.0-alpha.1"), (SemanticVersion{1, 0, 0, "alpha.1", ""}));
  EXPECT_EQ(parse_semantic_version("1.0.0-0.3.7+build.5"), (SemanticVersion{1, 0, 0, "0.3.7", "build.5"}));
  // Leading zeros are kept in build metadata, whereas the pre-release 01 is refused in the next
  // test.
  EXPECT_EQ(parse_semantic_version("1.0.0+001"), (SemanticVersion{1, 0, 0, "", "001"}));
  // The largest unsigned 64-bit value still fits; the refused list holds the same number plus one,
  // which must not wrap to 0.
  EXPECT_EQ(parse_semantic_version("18446744073709551615.0.0")->major, 18446744073709551615u);
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
  for (const char* text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.-1", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
        "1.0.0-a_b", "v1.0.0", " 1.0.0", "1.0.0 ", "18446744073709551616.0.0", "1..0"}) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace velloquin::config
