#include "limits/file_name.hpp"

#include <string>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

TEST(SanitizeFileName, EverySpecialCharacterBecomesAnUnderscore) {
  for (char c : std::string("\"*/:<>?\\|")) {
    EXPECT_EQ(sanitize_file_name(std::string("a") + c + "b"), "a_b") << c;
  }
  EXPECT_EQ(sanitize_file_name("a:b?"), "a_b_");
  EXPECT_EQ(sanitize_file_name("<>"), "__");
}

TEST(SanitizeFileName, EveryControlByteBelowBlankBecomesAnUnderscore) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string input = std::string("x") + static_cast<char>(c) + "y";
    EXPECT_EQ(sanitize_file_name(input), "x_y") << c;
  }
}

TEST(SanitizeFileName, EverythingElseIsKept) {
  // Every printable ASCII character other than the nine, DEL, é, a C1 control (U+0085), CJK and an emoji.
  std::string kept;
  for (int c = 0x20; c <= 0x7F; ++c) {
    if (std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) == std::string_view::npos) {
      kept += static_cast<char>(c);
    }
  }
  kept += "\xC3\xA9\xC2\x85\xE6\xBC\xA2\xF0\x9F\x98\x80";
  EXPECT_EQ(sanitize_file_name(kept), kept);

  for (const char* name : {"CON", "name.", "trailing ", " leading", "..", "."}) {
    EXPECT_EQ(sanitize_file_name(name), name);
  }
}

TEST(SanitizeFileName, KeepsTheLengthAndSurvivesBrokenText) {
  const std::string mixed = std::string("\xFF\x80:\0\xC3", 5);
  const std::string out = sanitize_file_name(mixed);
  EXPECT_EQ(out, std::string("\xFF\x80__\xC3", 5));
  EXPECT_EQ(sanitize_file_name(""), "");
}

TEST(ValidateExportName, TrimsThenSanitises) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"  my sprite  ", "my sprite"},
      {"a:b?", "a_b_"},
      {"<>", "__"},
      {"CON", "CON"},
      {"name.", "name."},
      {"a\tb", "a_b"},
      {"\t\n sheet \r\v\f", "sheet"},
      // No-break space, ideographic space and line separator are white space too.
      {"\xC2\xA0sheet\xE3\x80\x80\xE2\x80\xA8", "sheet"},
      // U+0085 is white space at the ends, and kept in the middle.
      {"\xC2\x85"
       "a\xC2\x85"
       "b\xC2\x85",
       "a\xC2\x85"
       "b"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {" ... ", "..."},
      {"\x7F", "\x7F"},
      // Bytes that are not text are never trimmed away.
      {std::string("\xA0x\xA0", 3), std::string("\xA0x\xA0", 3)},
  };
  for (const Case& c : cases) {
    auto name = validate_export_name(c.input);
    ASSERT_TRUE(name) << c.input;
    EXPECT_EQ(*name, c.output) << c.input;
  }
}

TEST(ValidateExportName, RefusesBlankAndDotNames) {
  for (const char* input : {"", "   ", "\t\n", ".", "..", " .. ", "\xE3\x80\x80.\xE3\x80\x80", "\xC2\xA0"}) {
    auto name = validate_export_name(input);
    ASSERT_FALSE(name) << input;
    EXPECT_EQ(name.error(), (AppError{ErrorCode::invalid_input, "Enter a valid export name.", std::nullopt}));
  }
}

}  // namespace
}  // namespace velloquin::limits
