#pragma once

#include <string>
#include <string_view>

// ASCII letter case, for the texts whose rules name only A to Z (extensions, schemes, FFmpeg's words).
// Every other byte, and so every byte of a multi-byte UTF-8 sequence, is left as it is.
namespace velloquin::text {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char32_t ascii_lower(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

std::string ascii_lowercase(std::string_view text);

// Whether the two texts are equal once their ASCII letters are lowered.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velloquin::text
