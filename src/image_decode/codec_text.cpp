/*
 * Formats the failure texts that decoders return and computes the byte counts they hold against
 * their allocation limit; the text builders test nothing themselves, so a caller has already found
 * the failure when it calls one.
 */
#include "image_decode/codec_text.hpp"

#include <limits>

#include <fmt/format.h>

namespace velloquin::image_decode {

std::string codec_failure(std::string_view format, std::string_view reason) {
  return fmt::format("{} decoding failed: {}", format, reason);
}

std::string allocation_limit_failure(std::string_view format, std::uint64_t needed,
                                     const DecodeLimits& limits) {
  return fmt::format(
      "{} decoding failed: the image needs at least {} bytes, above the decoder's limit of {} bytes", format,
      needed, limits.max_alloc_bytes);
}

std::string allowance_exhausted_failure(std::string_view format, const DecodeLimits& limits) {
  return fmt::format("{} decoding failed: the decoder ran out of its allowance of {} bytes", format,
                     limits.max_alloc_bytes);
}

std::string dimension_limit_failure(std::string_view format, std::uint64_t width, std::uint64_t height,
                                    const DecodeLimits& limits) {
  return fmt::format("{} decoding failed: the image is {} x {} pixels, above the decoder's limit of {} x {}",
                     format, width, height, limits.max_width, limits.max_height);
}

std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing first detects an overflow before it can wrap, and the zero test keeps the division
  // defined. With both sides 4,294,967,296, kMax / width is 4,294,967,295, so the height exceeds
  // it and kMax comes back, which still compares above any smaller limit.
  if (width != 0 && height > kMax / width) return kMax;
  const std::uint64_t pixels = width * height;
  if (bytes_per_pixel != 0 && pixels > kMax / bytes_per_pixel) return kMax;
  return pixels * bytes_per_pixel;
}

}  // namespace velloquin::image_decode
