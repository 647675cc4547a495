#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The little UTF-8 the file-name rules need: telling valid text from bytes, and trimming white space.
namespace velloquin::limits::utf8 {

struct Decoded {
  char32_t scalar;
  std::size_t length;
};

// The scalar value that starts at `at`, or nothing for an ill-formed sequence (overlong forms, surrogates
// and values above U+10FFFF included).
std::optional<Decoded> decode_at(std::string_view text, std::size_t at);

bool is_valid(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t scalar);

// The text without white space at either end. Bytes that do not decode are never trimmed.
std::string_view trim_white_space(std::string_view text);

}  // namespace velloquin::limits::utf8
