#include "text/ascii.hpp"

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

TEST(Ascii, LowersOnlyTheLettersAToZ) {
  EXPECT_EQ(ascii_lowercase("MP4 Clip_@[Z]"), "mp4 clip_@[z]");
  // É and its UTF-8 bytes stay as they are; so does every byte above 0x7F.
  EXPECT_EQ(ascii_lowercase("\xC3\x89TAT\xFF"), "\xC3\x89tat\xFF");
  EXPECT_EQ(ascii_lower(U'Q'), U'q');
  EXPECT_EQ(ascii_lower(U'\u00C9'), U'\u00C9');
}

TEST(Ascii, ComparesIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(equals_ignoring_ascii_case("InFiNiTy", "infinity"));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("inf", "infinity"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É is not é here
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

}  // namespace
}  // namespace velloquin::text
