#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"
#include "image_decode/image_format.hpp"

namespace velloquin::image_decode {

// The codec layer over libspng, libjpeg-turbo and libwebp. Its failures are texts that
// callers place in the detail of their own error.
template <class T>
using CodecResult = std::expected<T, std::string>;

// Encoded bytes: an open file read from its current position, or a block of memory.
struct EncodedInput {
  std::FILE* file = nullptr;
  std::span<const std::uint8_t> bytes;
  // The size of the file as the file system reported it, 0 when unknown: a hint for the buffers a decoder
  // reads the file into, never a limit (the file is read to its end whatever it said).
  std::uint64_t file_size = 0;
};

inline constexpr std::string_view kDimensionMismatchDetail =
    "The decoded image dimensions did not match its validated header.";
inline constexpr std::string_view kDecodeGivenUpDetail = "The decode was given up before its end.";
inline constexpr std::string_view kUnknownFormatDetail =
    "The file extension does not name a supported image format (PNG, JPEG or WebP).";

// Width and height from the format's own header parser, with its default limits.
CodecResult<ValidatedSize> codec_read_size(ImageFormat format, const EncodedInput& input);

// Decodes the whole image under `limits`. Once the decoder has read the header, a size
// other than `expected` fails with kDimensionMismatchDetail before any pixel is decoded.
CodecResult<DecodedImage> codec_decode(ImageFormat format, const EncodedInput& input, ValidatedSize expected,
                                       const DecodeLimits& limits);

}  // namespace velloquin::image_decode
