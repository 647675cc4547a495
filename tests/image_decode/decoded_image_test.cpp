#include "image_decode/decoded_image.hpp"

#include <gtest/gtest.h>

namespace velloquin::image_decode {
namespace {

// RGB is widened four bytes at a time; every pixel, the last one included, must keep its own three bytes
// and get an opaque alpha, whatever the pixel count.
TEST(DecodedImage, RgbWidensToOpaqueRgbaPixelByPixel) {
  for (const std::uint32_t width : {1u, 2u, 3u, 17u}) {
    DecodedImage image;
    image.width = width;
    image.height = 2;
    image.color = ColorType::rgb8;
    for (std::size_t i = 0; i < std::size_t{width} * 2 * 3; ++i) image.samples8.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    const RgbaImage wide = to_rgba8(image);
    ASSERT_EQ(wide.pixels.size(), std::size_t{width} * 2 * 4);
    for (std::size_t p = 0; p < std::size_t{width} * 2; ++p) {
      const std::uint8_t* in = image.samples8.data() + p * 3;
      const std::uint8_t* out = wide.pixels.data() + p * 4;
      EXPECT_EQ((std::array{out[0], out[1], out[2], out[3]}),
                (std::array<std::uint8_t, 4>{in[0], in[1], in[2], 255}))
          << width << " wide, pixel " << p;
      const Rgba8 one = pixel_rgba8(image, static_cast<std::uint32_t>(p % width), static_cast<std::uint32_t>(p / width));
      EXPECT_EQ(one, (Rgba8{in[0], in[1], in[2], 255}));
    }
    // A decoded image handed over is widened within its own buffer, back to front: the same pixels,
    // whether or not the buffer already has room for them.
    for (const bool room : {false, true}) {
      DecodedImage handed = image;
      if (room) handed.samples8.reserve(handed.samples8.size() * 4 / 3);
      const std::uint8_t* buffer = handed.samples8.data();
      const RgbaImage in_place = to_rgba8(std::move(handed));
      EXPECT_EQ(in_place.pixels, wide.pixels) << width << " wide";
      if (room) {
        EXPECT_EQ(in_place.pixels.data(), buffer) << width << " wide";
      }
    }
  }
}

}  // namespace
}  // namespace velloquin::image_decode
