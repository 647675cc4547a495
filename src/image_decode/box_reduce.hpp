#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "image_decode/decoded_image.hpp"

namespace velloquin::image_decode {

// Resizes to exactly width x height by box averaging: each target pixel is the mean of
// the source area under it, partly covered source pixels weighted by the part covered.
// Works for enlargement too and keeps the image's colour type and bit depth. Both target
// sides must be at least 1.
DecodedImage reduce_box(const DecodedImage& image, std::uint32_t width, std::uint32_t height);

// reduce_box, asking `give_up` between bands of target rows, so that work nobody waits for any more
// ends soon whatever the image's size: nothing once it has answered true.
std::optional<DecodedImage> reduce_box_unless_given_up(const DecodedImage& image, std::uint32_t width,
                                                       std::uint32_t height,
                                                       const std::function<bool()>& give_up);

}  // namespace velloquin::image_decode
