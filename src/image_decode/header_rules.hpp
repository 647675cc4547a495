#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velloquin::image_decode {

// Width and height as an image header states them (not yet range-checked).
struct ValidatedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ValidatedSize&, const ValidatedSize&) = default;
};

// Our own header rules. Each looks only at the bytes given (the first bytes of a file)
// and decodes nothing; a rule that does not recognise its format yields nothing.
std::optional<ValidatedSize> png_header_size(std::span<const std::uint8_t> head);
std::optional<ValidatedSize> jpeg_header_size(std::span<const std::uint8_t> head);
std::optional<ValidatedSize> webp_header_size(std::span<const std::uint8_t> head);

// The rules in the order PNG, JPEG, WebP; the first that yields a size wins.
std::optional<ValidatedSize> header_rule_size(std::span<const std::uint8_t> head);

// True when the size lies within 1 to 65,535 a side and 100 million pixels.
bool size_within_limits(ValidatedSize size);

}  // namespace velloquin::image_decode
