/*
 * Hands size reading and decoding to the PNG, JPEG or WebP codec that the format selects, passing
 * input, limits and results through unchanged.
 */
#include "image_decode/codec.hpp"

#include "image_decode/jpeg_codec.hpp"
#include "image_decode/png_codec.hpp"
#include "image_decode/webp_codec.hpp"

namespace velloquin::image_decode {

CodecResult<ValidatedSize> codec_read_size(ImageFormat format, const EncodedInput& input) {
  switch (format) {
    case ImageFormat::png:
      return png_read_size(input);
    case ImageFormat::jpeg:
      return jpeg_read_size(input);
    case ImageFormat::webp:
      return webp_read_size(input);
  }
  // Reached when the value matches none of the cases. Leaving out a default label lets compilers
  // warn when a new format has no case here.
  return std::unexpected(std::string(kUnknownFormatDetail));
}

CodecResult<DecodedImage> codec_decode(ImageFormat format, const EncodedInput& input, ValidatedSize expected,
                                       const DecodeLimits& limits) {
  switch (format) {
    case ImageFormat::png:
      return png_decode(input, expected, limits);
    case ImageFormat::jpeg:
      return jpeg_decode(input, expected, limits);
    case ImageFormat::webp:
      return webp_decode(input, expected, limits);
  }
  return std::unexpected(std::string(kUnknownFormatDetail));
}

}  // namespace velloquin::image_decode
