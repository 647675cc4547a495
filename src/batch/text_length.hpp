#pragma once

#include <cstddef>
#include <string_view>

// The lengths a batch's names and paths are limited by. Bytes that are not UTF-8 count
// as the U+FFFD characters a lossy conversion would make of them.
namespace velloquin::batch {

// Unicode scalar values.
std::size_t character_count(std::string_view text);

// UTF-16 code units: two for a character beyond U+FFFF.
std::size_t utf16_length(std::string_view text);

// The longest prefix of at most `limit` characters.
std::string_view first_characters(std::string_view text, std::size_t limit);

}  // namespace velloquin::batch
