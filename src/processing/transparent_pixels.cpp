/*
 * Walks packed RGBA pixels four bytes at a time and zeroes the colour wherever alpha is 0.
 */
#include "processing/transparent_pixels.hpp"

#include <cstddef>
#include <cstdint>

namespace velloquin::processing {

void clear_transparent_pixels(std::uint8_t* pixels, std::size_t count) {
  for (std::uint8_t* p = pixels; count != 0; --count, p += 4) {
    if (p[3] == 0) p[0] = p[1] = p[2] = 0;
  }
}

void clear_transparent_pixels(image_decode::RgbaImage& image) {
  // The division drops trailing bytes that make no whole pixel.
  clear_transparent_pixels(image.pixels.data(), image.pixels.size() / 4);
}

}  // namespace velloquin::processing
