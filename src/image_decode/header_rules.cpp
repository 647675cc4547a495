/*
 * Finds an image's width and height in its leading bytes by walking the PNG, JPEG or WebP
 * structure, without a codec library. Each rule checks its format's opening bytes before it reads
 * further, so header_rule_size can try them in turn on the same bytes. A truncated or malformed
 * structure ends in nullopt, while a stated size is returned even if zero or huge;
 * size_within_limits is the separate range check.
 */
#include "image_decode/header_rules.hpp"

#include <array>
#include <string_view>

#include "limits/frame_size.hpp"

namespace velloquin::image_decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The byte readers do no bounds check: the caller must have shown that the last byte read lies
// inside the span.
std::uint32_t be16(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

std::uint32_t le16(Bytes b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t le24(Bytes b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16);
}

std::uint32_t le32(Bytes b, std::size_t at) {
  return le24(b, at) | (std::uint32_t{b[at + 3]} << 24);
}

bool starts_with_at(Bytes b, std::size_t at, std::string_view text) {
  if (at + text.size() > b.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// C4, C8 and CC fall inside the range but are not frame headers, so their payload holds no size.
bool is_start_of_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<ValidatedSize> png_header_size(Bytes head) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes reach to the end of the height: signature 0-7, chunk length 8-11, type 12-15, width
  // 16-19, height 20-23.
  if (head.size() < 24) return std::nullopt;
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (head[i] != kSignature[i]) return std::nullopt;
  }
  if (!starts_with_at(head, 12, "IHDR")) return std::nullopt;
  return ValidatedSize{be32(head, 16), be32(head, 20)};
}

std::optional<ValidatedSize> jpeg_header_size(Bytes head) {
  const std::size_t n = head.size();
  if (n < 6 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  std::size_t p = 2;
  while (p + 4 <= n) {
    // Fill bytes before a marker are legal; the walk does not insist on one FF before the code.
    std::size_t k = p;
    while (k < n && head[k] == 0xFF) ++k;
    if (k == n) return std::nullopt;
    const std::uint8_t marker = head[k];
    if (marker >= 0xD0 && marker <= 0xD9) {  // restart markers, SOI, EOI: no length follows
      p = k + 1;
      continue;
    }
    if (k + 3 > n) return std::nullopt;
    const std::size_t length = be16(head, k + 1);
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker. With the marker code at 3 and a
    // length of 17, the segment ends at 21, where the next one starts.
    const std::size_t end = k + 1 + length;
    if (end > n) return std::nullopt;
    // Seven bytes cover the length, the precision, the height and the width, in that order, so the
    // reads up to k + 7 stay below `end`.
    if (is_start_of_frame(marker) && length >= 7) {
      return ValidatedSize{be16(head, k + 6), be16(head, k + 4)};
    }
    p = end;
  }
  return std::nullopt;
}

std::optional<ValidatedSize> webp_header_size(Bytes head) {
  const std::uint64_t n = head.size();
  if (n < 20 || !starts_with_at(head, 0, "RIFF") || !starts_with_at(head, 8, "WEBP")) return std::nullopt;
  std::uint64_t c = 12;
  while (c + 8 <= n) {
    const std::uint64_t s = le32(head, c + 4);
    const std::uint64_t d = c + 8;
    // The whole chunk must lie in the given bytes, even when its size fields do. The 64-bit sum of
    // a 32-bit size cannot wrap.
    if (d + s > n) return std::nullopt;
    if (starts_with_at(head, c, "VP8 ") && s >= 10 && head[d + 3] == 0x9D && head[d + 4] == 0x01 &&
        head[d + 5] == 0x2A) {
      // The two scaling bits above each 14-bit size are not part of the size.
      return ValidatedSize{le16(head, d + 6) & 0x3FFF, le16(head, d + 8) & 0x3FFF};
    }
    if (starts_with_at(head, c, "VP8L") && s >= 5 && head[d] == 0x2F) {
      // Both sides are stored less one in 14 bits each: 640 x 480 has 639 in the low bits and 479
      // above them.
      const std::uint32_t bits = le32(head, d + 1);
      return ValidatedSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with_at(head, c, "VP8X") && s >= 10) {
      return ValidatedSize{le24(head, d + 4) + 1, le24(head, d + 7) + 1};
    }
    // Chunks are padded to an even length: a payload of 5 bytes at 20 puts the next chunk at 26.
    const std::uint64_t next = d + s + (s & 1);
    if (next + 8 > n) return std::nullopt;
    c = next;
  }
  return std::nullopt;
}

std::optional<ValidatedSize> header_rule_size(Bytes head) {
  if (auto size = png_header_size(head)) return size;
  if (auto size = jpeg_header_size(head)) return size;
  return webp_header_size(head);
}

bool size_within_limits(ValidatedSize size) {
  return limits::frame_size_within_limits(size.width, size.height);
}

}  // namespace velloquin::image_decode
