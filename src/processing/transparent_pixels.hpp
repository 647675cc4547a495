#pragma once

#include "image_decode/rgba_image.hpp"

namespace velloquin::processing {

// Every pixel of alpha 0 becomes (0, 0, 0, 0), whatever its colour was: keyed pixels keep their colour, but
// a stored preview or an exported frame shows none where nothing is visible.
void clear_transparent_pixels(image_decode::RgbaImage& image);

}  // namespace velloquin::processing
