/*
 * Checks the text length helpers on plain, multi-byte and broken UTF-8, where bytes, characters
 * and UTF-16 units differ.
 */
#include "batch/text_length.hpp"

#include <gtest/gtest.h>

namespace velloquin::batch {
namespace {

TEST(TextLength, CountsCharactersAndUtf16Units) {
  // A four-byte character is one character but two UTF-16 units, so the emoji and x give 2 and 3.
  // A cut-off E2 82 counts once; FF FE counts twice.
  const struct {
    std::string_view text;
    std::size_t characters;
    std::size_t units;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"a\xC3\xA9\xE2\x82\xAC", 3, 3},
      {"\xF0\x9F\x98\x80x", 2, 3},
      {"\xFF\xFE", 2, 2},
      {"\xE2\x82", 1, 1},
      {"\xE2\x82z", 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(character_count(c.text), c.characters) << c.text;
    EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
  }
}

TEST(TextLength, FirstCharactersNeverSplitsACharacter) {
  EXPECT_EQ(first_characters("a\xC3\xA9\xF0\x9F\x98\x80z", 3), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(first_characters("a\xC3\xA9", 1), "a");
  EXPECT_EQ(first_characters("ab", 5), "ab");
  EXPECT_EQ(first_characters("ab", 0), "");
}

}  // namespace
}  // namespace velloquin::batch
