/*
 * Checks how lossy_utf8 turns arbitrary bytes into valid UTF-8, with two tables of input and
 * expected text. Valid sequences must pass through unchanged, and each ill-formed part must become
 * one replacement character. The last check does the same for a filesystem path through
 * lossy_path_text.
 */
#include "text/lossy_utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

// U+FFFD, the replacement character, in UTF-8.
constexpr const char* R = "\xEF\xBF\xBD";

TEST(LossyUtf8, ReplacesEachMaximalIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = R;
  // A part is as long as the bytes that could still begin a valid character. E2 82 could, so the
  // two give one replacement. F4 allows only 80..8F next, so in F4 90 80 80 the F4 is replaced
  // alone and the other three bytes follow one by one, four in all.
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

TEST(PathText, KeepsValidTextAndReplacesEachIllFormedPart) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // Some literals are split because a hex escape takes every hex digit after it: without the break
  // the b would become part of the escape.
  const Case cases[] = {
      {"/home/ana/clips/run.mp4", "/home/ana/clips/run.mp4"},
      {"/tmp/caf\xC3\xA9/\xF0\x9F\x8E\x9E.png", "/tmp/caf\xC3\xA9/\xF0\x9F\x8E\x9E.png"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated sequence is one replacement; the byte that broke it starts afresh.
      {"a\xE2\x82"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x8E", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(lossy_path_text(std::filesystem::path("/x/\x80y")), "/x/\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace velloquin::text
