/*
 * Decodes UTF-8 one scalar at a time and builds both validation and trimming on that single
 * decoder. decode_at reports the scalar together with its byte count, which the forward scans add
 * to their position, so they advance by whole sequences. No state is kept and no text is copied:
 * the trimmed result is a view into the caller's bytes and must not outlive them.
 */
#include "limits/utf8.hpp"

namespace velloquin::limits::utf8 {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return Decoded{lead, 1};

  std::size_t length = 0;
  char32_t scalar = 0;
  // The smallest scalar that needs the chosen length; C0 80 would decode to 0, below 0x80, and is
  // refused as overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    scalar = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    scalar = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    scalar = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Cannot wrap, because `at` is already known to be below the size.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return std::nullopt;
    scalar = (scalar << 6) | (byte & 0x3F);
  }
  if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
  return Decoded{scalar, length};
}

bool is_valid(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto decoded = decode_at(text, at);
    if (!decoded) return false;
    at += decoded->length;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_white_space(decoded->scalar)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last scalar: at most three continuation bytes precede it.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    auto decoded = decode_at(text, start);
    // The scalar must end exactly at `end`: with 20 80 as the last bytes, `start` lands on the
    // space, whose length 1 falls one byte short, so both bytes stay.
    if (!decoded || start + decoded->length != end || !is_white_space(decoded->scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velloquin::limits::utf8
