#pragma once

#include "image_decode/codec.hpp"

namespace velloquin::image_decode {

CodecResult<ValidatedSize> jpeg_read_size(const EncodedInput& input);
CodecResult<DecodedImage> jpeg_decode(const EncodedInput& input, ValidatedSize expected,
                                      const DecodeLimits& limits);

}  // namespace velloquin::image_decode
