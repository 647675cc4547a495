#pragma once

#include <cstddef>
#include <cstdint>

#include "image_decode/rgba_image.hpp"

namespace velloquin::image_decode {

// The pixel layouts our decoders produce. Palette images arrive expanded to RGB (RGBA
// with a tRNS chunk), grey images with a tRNS chunk as grey with alpha, and bit depths
// below 8 scaled up to 8.
enum class ColorType : std::uint8_t { grey8, grey_alpha8, rgb8, rgba8, grey16, grey_alpha16, rgb16, rgba16 };

unsigned channel_count(ColorType type);
bool is_16_bit(ColorType type);

// An image as a decoder produced it, in its own layout. 8-bit layouts keep their samples
// in `samples8`, 16-bit layouts in `samples16` (native byte order); the other is empty.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ColorType color = ColorType::rgba8;
  pixel_memory::PixelBytes samples8;
  pixel_memory::PixelWords samples16;
  // The share of the process's pixel memory the decode was admitted under (pixel_memory_budget.hpp);
  // the conversions below hand it on with the pixels.
  std::shared_ptr<const pixel_memory::PixelAdmission> admission;

  std::size_t sample_count() const { return std::size_t{width} * std::size_t{height} * channel_count(color); }
};

// A blank (all-zero) image of the given layout.
DecodedImage make_decoded_image(std::uint32_t width, std::uint32_t height, ColorType color);
// An image of the given layout whose every sample the caller is about to write: they start undefined.
DecodedImage make_decoded_image_for_overwrite(std::uint32_t width, std::uint32_t height, ColorType color);

// The standard conversion to 8-bit RGBA: grey becomes equal R, G and B; a missing alpha
// reads 255; a 16-bit sample v becomes round(v / 257).
Rgba8 pixel_rgba8(const DecodedImage& image, std::uint32_t x, std::uint32_t y);
RgbaImage to_rgba8(DecodedImage&& image);
RgbaImage to_rgba8(const DecodedImage& image);

// The reverse wrapping, without copying the pixels.
DecodedImage from_rgba8(RgbaImage&& image);

}  // namespace velloquin::image_decode
