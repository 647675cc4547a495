#include "text/utf8.hpp"
#include "text/white_space.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

TEST(Utf8, ValidityAtTheEdgesOfTheEncoding) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\x7F", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xEE\x80\x80", true},      // U+E000
      {"\xF0\x90\x80\x80", true},  // U+10000
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\x80", false},
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // U+D800
      {"\xED\xBF\xBF", false},      // U+DFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82", false},  // cut short
      {"\xC3(", false},     // not a continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, TrimStopsAtTheFirstNonSpaceAndAtBrokenBytes) {
  EXPECT_EQ(trim_white_space(" \t a b \n"), "a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x83x\xE2\x80\x83"), "x");  // em space
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                             "x"),
            "\xE2\x80\x8B"
            "x");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space("\xEF\xBB\xBF"
                             "x"),
            "\xEF\xBB\xBF"
            "x");  // nor is the byte-order mark
  // A lone continuation byte of a space's encoding is not a space.
  EXPECT_EQ(trim_white_space(std::string("x\x80\x80", 3)), std::string("x\x80\x80", 3));
  EXPECT_EQ(trim_white_space(std::string("\xA0 x", 3)), std::string("\xA0 x", 3));
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80"), "");
}

}  // namespace
}  // namespace velloquin::text
