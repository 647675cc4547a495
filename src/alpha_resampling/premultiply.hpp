#pragma once

#include <array>
#include <cstdint>

#include "alpha_resampling/rgba16_image.hpp"
#include "image_decode/rgba_image.hpp"

// Between straight 8-bit RGBA and the premultiplied 16-bit form the resampler works on:
//
//   A16 = A * 257
//   C16 = (C * A * 257 + 127) / 255                  C * A16 / 255 rounded to nearest
//
// and back:
//
//   A16 <= 128:  (0, 0, 0, 0)                        too faint to reach 8-bit alpha 1
//   otherwise:   C8 = min(255, (C16 * 255 + A16 / 2) / A16)
//                A8 = (A16 * 255 + 32767) / 65535    A16 * 255 / 65535 rounded to nearest
//
// All divisions round down. Going there and back gives every pixel with alpha 1 or more exactly again,
// and turns every pixel with alpha 0 into transparent black.
namespace velloquin::alpha_resampling {

std::array<std::uint16_t, 4> premultiply_pixel(image_decode::Rgba8 pixel);
image_decode::Rgba8 unpremultiply_pixel(std::array<std::uint16_t, 4> pixel);

// Whole images; the input is released once converted.
Rgba16Image premultiply(image_decode::RgbaImage&& image);
image_decode::RgbaImage unpremultiply(Rgba16Image&& image);

// `count` pixels of a straight 8-bit RGBA row premultiplied, into `out`.
void premultiply_row(const std::uint8_t* in, std::size_t count, std::uint16_t* out);
// `count` pixels of a premultiplied row back to straight 8-bit RGBA, into `out`.
void unpremultiply_row(const std::uint16_t* in, std::size_t count, std::uint8_t* out);

}  // namespace velloquin::alpha_resampling
