#pragma once

#include "image_decode/codec_types.hpp"
#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"
#include "image_decode/image_format.hpp"

// The codec layer's dispatch: the decoder that a format names.
namespace velloquin::image_decode {

// Width and height from the format's own header parser, with its default limits.
CodecResult<ValidatedSize> codec_read_size(ImageFormat format, const EncodedInput& input);

// Decodes the whole image under `limits`. Once the decoder has read the header, a size
// other than `expected` fails with kDimensionMismatchDetail before any pixel is decoded.
CodecResult<DecodedImage> codec_decode(ImageFormat format, const EncodedInput& input, ValidatedSize expected,
                                       const DecodeLimits& limits);

}  // namespace velloquin::image_decode
