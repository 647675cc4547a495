#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as Unicode defines it: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
namespace velloquin::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Decoded {
  char32_t scalar;
  std::size_t length;
};

// The scalar value that starts at `at`, or nothing for an ill-formed sequence (and at the end).
std::optional<Decoded> decode_utf8_at(std::string_view text, std::size_t at);

// The scalar value that starts at `at` (which must be inside the text), or U+FFFD standing for the
// maximal prefix of a well-formed sequence found there: a lead byte and the continuation bytes it allows,
// or the one byte that starts no sequence at all. This is the Unicode recommended practice, so stepping
// through a text this way reads it as a lossy conversion does.
Decoded decode_utf8_lossy_at(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// Appends the scalar value's encoding. `scalar` must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t scalar);

}  // namespace velloquin::text
