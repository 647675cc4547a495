/*
 * Classifies white space and trims it from both ends of UTF-8 text, decoding one scalar at a time.
 * The result is a view into the argument, so nothing is copied.
 */
#include "text/white_space.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace velloquin::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  const auto is_continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_utf8_at(text, begin);
    if (!decoded || !is_white_space(decoded->scalar)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last scalar: at most three continuation bytes precede it.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(start)) --start;
    auto decoded = decode_utf8_at(text, start);
    // The scalar must end exactly at `end`. In "x", space, 0x80 the step back lands on the space,
    // whose length of 1 stops short of the stray byte, so nothing is trimmed.
    if (!decoded || start + decoded->length != end || !is_white_space(decoded->scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velloquin::text
