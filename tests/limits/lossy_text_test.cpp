#include "limits/lossy_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::limits {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";

TEST(LossyUtf8, ReplacesEachMaximalIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = R;
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\x80", r},
      {"\xc3", r},
      {"a\xc3z", "a" + r + "z"},
      {"\xe2\x82", r},  // a truncated three-byte form is one replacement
      {"\xe2\x82z", r + "z"},
      {"\xf0\x9f\x98", r},
      {"\xc0\xaf", r + r},                  // overlong lead bytes start nothing
      {"\xe0\x80\xaf", r + r + r},          // E0 needs A0..BF next
      {"\xed\xa0\x80", r + r + r},          // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xf5\x80", r + r},
      {"\xff\xfe", r + r},
      {"\xe2\x82\xac\x80", "\xe2\x82\xac" + r},
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text);
}

}  // namespace
}  // namespace velloquin::limits
