/*
 * Declares the JPEG entry points: one answers a size from encoded input, the other decodes under
 * an expected size and limits.
 */
#pragma once

#include "image_decode/codec_types.hpp"
#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"

namespace velloquin::image_decode {

CodecResult<ValidatedSize> jpeg_read_size(const EncodedInput& input);
CodecResult<DecodedImage> jpeg_decode(const EncodedInput& input, ValidatedSize expected,
                                      const DecodeLimits& limits);

}  // namespace velloquin::image_decode
