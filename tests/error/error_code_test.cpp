/*
 * Pins the texts, names and numeric values of the error codes, first for chosen codes and then by
 * a rule applied to all of them.
 */
#include "error/error_code.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velloquin::error {
namespace {

TEST(ErrorCode, TextsAndNamesFollowTheFixedOrder) {
  EXPECT_EQ(error_code_text(ErrorCode::invalid_input), "invalid_input");
  EXPECT_EQ(error_code_name(ErrorCode::invalid_input), "InvalidInput");
  EXPECT_EQ(error_code_text(ErrorCode::conflict), "conflict");
  EXPECT_EQ(static_cast<int>(ErrorCode::conflict), 20);
  EXPECT_EQ(error_code_text(ErrorCode::project_changed_externally), "project_changed_externally");
  EXPECT_EQ(error_code_name(ErrorCode::ffprobe_missing), "FfprobeMissing");
  EXPECT_EQ(error_code_text(ErrorCode::internal), "internal");
  EXPECT_EQ(static_cast<int>(ErrorCode::internal), 40);
}

TEST(ErrorCode, NameIsTheCamelCaseOfTheText) {
  std::set<std::string> texts;
  for (std::size_t i = 0; i < kErrorCodeCount; ++i) {
    auto code = static_cast<ErrorCode>(i);
    std::string camel;
    bool upper = true;
    // Rebuilds the name from the text: an underscore is dropped and raises the next letter, as
    // does the start, so "not_found" becomes "NotFound".
    for (char c : error_code_text(code)) {
      if (c == '_') {
        upper = true;
        continue;
      }
      // The shift works for lower-case ASCII letters: 'n' - 'a' + 'A' is 'N'.
      camel.push_back(upper ? static_cast<char>(c - 'a' + 'A') : c);
      upper = false;
    }
    EXPECT_EQ(error_code_name(code), camel);
    texts.insert(std::string(error_code_text(code)));
  }
  // A set drops duplicates, so a text shared by two codes would make it smaller.
  EXPECT_EQ(texts.size(), kErrorCodeCount);
}

}  // namespace
}  // namespace velloquin::error
