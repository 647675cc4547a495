#pragma once

#include <cstdint>

#include "image_decode/decoded_image.hpp"

namespace velloquin::image_decode {

// Resizes to exactly width x height by box averaging: each target pixel is the mean of
// the source area under it, partly covered source pixels weighted by the part covered.
// Works for enlargement too and keeps the image's colour type and bit depth. Both target
// sides must be at least 1.
DecodedImage reduce_box(const DecodedImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace velloquin::image_decode
