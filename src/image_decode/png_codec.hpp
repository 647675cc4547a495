#pragma once

#include "image_decode/codec.hpp"

namespace velloquin::image_decode {

CodecResult<ValidatedSize> png_read_size(const EncodedInput& input);
CodecResult<DecodedImage> png_decode(const EncodedInput& input, ValidatedSize expected,
                                     const DecodeLimits& limits);

}  // namespace velloquin::image_decode
