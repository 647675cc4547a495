#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velloquin::alpha_resampling {

// The resampler's working form: row-major, top row first, four unsigned 16-bit samples per pixel in the
// order R, G, B, A, colour premultiplied by alpha and alpha on the full 16-bit scale (8-bit 255 is 65,535).
// Every colour sample is at most its pixel's alpha.
struct Rgba16Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> samples;  // width * height * 4

  Rgba16Image() = default;
  Rgba16Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), samples(std::size_t{w} * h * 4) {}
};

}  // namespace velloquin::alpha_resampling
