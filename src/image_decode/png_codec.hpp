#pragma once

#include "image_decode/codec_types.hpp"
#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"

namespace velloquin::image_decode {

CodecResult<ValidatedSize> png_read_size(const EncodedInput& input);
// The plain path (plain_png.hpp) where it applies, the general decoder otherwise.
CodecResult<DecodedImage> png_decode(const EncodedInput& input, ValidatedSize expected,
                                     const DecodeLimits& limits);
// libspng alone, for every PNG: what answers for any file the plain path leaves.
CodecResult<DecodedImage> png_decode_general(const EncodedInput& input, ValidatedSize expected,
                                             const DecodeLimits& limits);

}  // namespace velloquin::image_decode
