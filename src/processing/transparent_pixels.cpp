#include "processing/transparent_pixels.hpp"

#include <cstddef>
#include <cstdint>

namespace velloquin::processing {

void clear_transparent_pixels(image_decode::RgbaImage& image) {
  std::uint8_t* p = image.pixels.data();
  const std::size_t count = image.pixels.size() / 4;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    if (p[3] == 0) p[0] = p[1] = p[2] = 0;
  }
}

}  // namespace velloquin::processing
