/*
 * Converts pixels between straight 8-bit RGBA and premultiplied 16-bit RGBA. The row functions
 * give whole groups of four pixels to AVX2 when the processor has it and finish the rest with the
 * scalar code, which must therefore give identical results. The image functions treat an image as
 * one long row.
 */
#include "alpha_resampling/premultiply.hpp"

#include <cstddef>
#include <utility>

#include "alpha_resampling/premultiply_avx2.hpp"

namespace velloquin::alpha_resampling {
namespace {

inline void premultiply_into(const std::uint8_t* in, std::uint16_t* out) {
  const std::uint32_t a = in[3];
  const std::uint32_t a257 = a * 257;
  // For colour 200 and alpha 128, a257 is 32896 and the result (6579200 + 127) / 255 = 25801. The
  // largest numerator, 255 * 65535 + 127, fits 32 bits.
  out[0] = static_cast<std::uint16_t>((in[0] * a257 + 127) / 255);
  out[1] = static_cast<std::uint16_t>((in[1] * a257 + 127) / 255);
  out[2] = static_cast<std::uint16_t>((in[2] * a257 + 127) / 255);
  out[3] = static_cast<std::uint16_t>(a257);
}

inline void unpremultiply_into(const std::uint16_t* in, std::uint8_t* out) {
  const std::uint32_t a = in[3];
  // Alpha 128 would round to 0 and 129 to 1, so this is the exact cut; it also keeps a zero alpha
  // out of the division below.
  if (a <= 128) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const std::uint32_t half = a / 2;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t v = (std::uint32_t{in[c]} * 255 + half) / a;
    // A colour sample above its alpha gives more than 255, which the cast would wrap without this
    // limit.
    out[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
  out[3] = static_cast<std::uint8_t>((a * 255 + 32'767) / 65'535);
}

}  // namespace

std::array<std::uint16_t, 4> premultiply_pixel(image_decode::Rgba8 pixel) {
  const std::uint8_t in[4] = {pixel.r, pixel.g, pixel.b, pixel.a};
  std::array<std::uint16_t, 4> out{};
  premultiply_into(in, out.data());
  return out;
}

image_decode::Rgba8 unpremultiply_pixel(std::array<std::uint16_t, 4> pixel) {
  std::uint8_t out[4];
  unpremultiply_into(pixel.data(), out);
  return {out[0], out[1], out[2], out[3]};
}

// Keyed frames are mostly fully transparent or fully opaque pixels, which take no division: alpha 0 gives
// all zeros, alpha 255 gives C × 257 exactly, since C × 255 × 257 / 255 leaves no remainder to round.
void premultiply_row(const std::uint8_t* in, std::size_t count, std::uint16_t* dst) {
  std::size_t i = 0;
  if (avx2_available()) {
    const std::size_t groups = count / 4;
    premultiply_avx2(in, groups, dst);
    // With 10 pixels, two groups cover 8 and the loop below does the last 2, from pointers moved
    // past the finished part.
    i = groups * 4;
    in += i * 4;
    dst += i * 4;
  }
  for (; i < count; ++i, in += 4, dst += 4) {
    const std::uint8_t a = in[3];
    if (a == 0) {
      dst[0] = dst[1] = dst[2] = dst[3] = 0;
      continue;
    }
    if (a == 255) {
      dst[0] = static_cast<std::uint16_t>(in[0] * 257);
      dst[1] = static_cast<std::uint16_t>(in[1] * 257);
      dst[2] = static_cast<std::uint16_t>(in[2] * 257);
      dst[3] = 65'535;
      continue;
    }
    premultiply_into(in, dst);
  }
}

// Every sample of the new image is written, so it is not cleared first.
Rgba16Image premultiply(image_decode::RgbaImage&& image) {
  Rgba16Image out = Rgba16Image::for_overwrite(image.width, image.height);
  premultiply_row(image.pixels.data(), std::size_t{image.width} * image.height, out.samples.data());
  // Takes the input's buffer so that it is freed on return, only after the conversion has read it.
  image_decode::RgbaImage released = std::move(image);
  return out;
}

void unpremultiply_row(const std::uint16_t* in, std::size_t count, std::uint8_t* out) {
  // Every pixel is written: too faint a one as transparent black.
  std::size_t i = 0;
  if (avx2_available()) {
    const std::size_t groups = count / 4;
    unpremultiply_avx2(in, groups, out);
    i = groups * 4;
  }
  // Indexes from i, as in and out were not advanced past the groups.
  for (; i < count; ++i) unpremultiply_into(in + i * 4, out + i * 4);
}

image_decode::RgbaImage unpremultiply(Rgba16Image&& image) {
  image_decode::RgbaImage out = image_decode::RgbaImage::for_overwrite(image.width, image.height);
  unpremultiply_row(image.samples.data(), std::size_t{image.width} * image.height, out.pixels.data());
  Rgba16Image released = std::move(image);
  return out;
}

}  // namespace velloquin::alpha_resampling
