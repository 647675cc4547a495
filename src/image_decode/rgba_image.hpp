#pragma once

#include <cstdint>
#include <memory>

#include "limits/frame_size.hpp"
#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::pixel_memory {
class PixelAdmission;  // pixel_memory_budget.hpp
}  // namespace velloquin::pixel_memory

namespace velloquin::image_decode {

// One pixel in 8-bit RGBA with straight alpha.
struct Rgba8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// The working form of every image in memory: row-major, top row first, four bytes per
// pixel in the order R, G, B, A with straight alpha. A new image is transparent black.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  pixel_memory::PixelBytes pixels;  // width * height * 4 bytes
  // The share of the process's pixel memory that these pixels were decoded under, when they were: it is
  // given back once no image holds it any more.
  std::shared_ptr<const pixel_memory::PixelAdmission> admission;

  RgbaImage() = default;
  RgbaImage(std::uint32_t w, std::uint32_t h)
      : width(w), height(h), pixels(limits::rgba_buffer_size(w, h), 0) {}

  // An image of this size whose every pixel the caller is about to write: they start undefined.
  static RgbaImage for_overwrite(std::uint32_t w, std::uint32_t h) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(limits::rgba_buffer_size(w, h));
    return image;
  }

  Rgba8 at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
    return Rgba8{p[0], p[1], p[2], p[3]};
  }
};

}  // namespace velloquin::image_decode
