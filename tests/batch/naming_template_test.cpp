/*
 * Runs tables of texts through validate_naming_template to pin which templates pass and which
 * message each refused one draws. Accepted texts need only hold a value, while refused ones must
 * match the whole error, code and message together.
 */
#include "batch/naming_template.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::batch {
namespace {

// Counts whole pieces, not bytes: 240 copies of the two-byte piece make 480 bytes and still pass,
// so the limit is on characters.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NamingTemplate, AcceptsTokensLiteralsAndRepeats) {
  for (const std::string& text :
       {std::string("{source}_{index}"), std::string("{date}{date}"), std::string("a}{date}"),
        std::string("plain"), std::string("{project}-{index}"), repeated("\xC3\xA9", 240),
        std::string(" x ")}) {
    EXPECT_TRUE(validate_naming_template(text).has_value()) << text;
  }
}

TEST(NamingTemplate, RefusesEachFaultWithItsMessage) {
  const std::string kLength = "The naming template must contain between 1 and 240 characters.";
  const std::string kUnclosed = "The naming template contains an unclosed token.";
  const std::string kUnsupported = "The naming template contains an unsupported token.";
  const std::string kUnmatched = "The naming template contains an unmatched closing brace.";
  // A closing brace is unmatched only where no token follows it: "date}" fails here, though
  // "a}{date}" passes above. In "{da{te}" the inner brace belongs to the token's text, which makes
  // it unsupported.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", kLength},
      {" \t\xE3\x80\x80", kLength},
      {repeated("\xC3\xA9", 241), kLength},
      {repeated("a", 241), kLength},
      {"{Source}", kUnsupported},
      {"{}", kUnsupported},
      {"{da{te}", kUnsupported},
      {"{index}{nope}", kUnsupported},
      {"{date", kUnclosed},
      {"x{date}{", kUnclosed},
      {"date}", kUnmatched},
      {"{date}}", kUnmatched},
      {"}", kUnmatched},
  };
  for (const auto& c : cases) {
    auto result = validate_naming_template(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), error::new_app_error(ErrorCode::batch_output_unsafe, c.message)) << c.text;
  }
}

}  // namespace
}  // namespace velloquin::batch
