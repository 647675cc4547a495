#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::alpha_resampling {

// The resampler's working form: row-major, top row first, four unsigned 16-bit samples per pixel in the
// order R, G, B, A, colour premultiplied by alpha and alpha on the full 16-bit scale (8-bit 255 is 65,535).
// Every colour sample is at most its pixel's alpha.
struct Rgba16Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  pixel_memory::PixelWords samples;  // width * height * 4

  Rgba16Image() = default;
  // Transparent black.
  Rgba16Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), samples(std::size_t{w} * h * 4, 0) {}

  // An image of this size whose every sample the caller is about to write: they start undefined.
  static Rgba16Image for_overwrite(std::uint32_t w, std::uint32_t h) {
    Rgba16Image image;
    image.width = w;
    image.height = h;
    image.samples.resize(std::size_t{w} * h * 4);
    return image;
  }
};

}  // namespace velloquin::alpha_resampling
