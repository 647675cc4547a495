/*
 * Measures and cuts text by walking it one decoded character at a time, each step advancing by the
 * byte length the decoder reports.
 */
#include "batch/text_length.hpp"

#include "text/utf8.hpp"

namespace velloquin::batch {

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += text::decode_utf8_lossy_at(text, at).length) ++count;
  return count;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const text::Decoded decoded = text::decode_utf8_lossy_at(text, at);
    // For example, "a" followed by U+1F600 gives 1 + 2 = 3 units.
    units += decoded.scalar > 0xFFFF ? 2 : 1;
    at += decoded.length;
  }
  return units;
}

std::string_view first_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) {
    at += text::decode_utf8_lossy_at(text, at).length;
  }
  // The cut falls between decoded characters, and the view still points into the caller's text.
  return text.substr(0, at);
}

}  // namespace velloquin::batch
