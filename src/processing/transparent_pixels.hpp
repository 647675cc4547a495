#pragma once

#include <cstddef>
#include <cstdint>

#include "image_decode/rgba_image.hpp"

namespace velloquin::processing {

// Every pixel of alpha 0 becomes (0, 0, 0, 0), whatever its colour was: keyed pixels keep their colour, but
// a stored preview or an exported frame shows none where nothing is visible.
void clear_transparent_pixels(image_decode::RgbaImage& image);
// The same for `count` pixels of 8-bit RGBA at `pixels`.
void clear_transparent_pixels(std::uint8_t* pixels, std::size_t count);

}  // namespace velloquin::processing
