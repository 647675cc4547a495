#include "alpha_resampling/premultiply.hpp"

#include <gtest/gtest.h>

namespace velloquin::alpha_resampling {
namespace {

using image_decode::Rgba8;

TEST(Premultiply, ScalesColourByAlphaOnTheSixteenBitScale) {
  EXPECT_EQ(premultiply_pixel({255, 255, 255, 255}),
            (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535}));
  EXPECT_EQ(premultiply_pixel({200, 100, 0, 0}), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
  // 128 * 128 * 257 / 255 = 16512.5..., rounded to nearest.
  EXPECT_EQ(premultiply_pixel({128, 1, 255, 128}), (std::array<std::uint16_t, 4>{16513, 129, 32896, 32896}));
}

TEST(Premultiply, RoundTripIsExactForEveryColourAndVisibleAlpha) {
  int checked = 0;
  for (int a = 1; a <= 255; ++a) {
    for (int c = 0; c <= 255; ++c) {
      const Rgba8 pixel{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                        static_cast<std::uint8_t>((c * 7) % 256), static_cast<std::uint8_t>(a)};
      ASSERT_EQ(unpremultiply_pixel(premultiply_pixel(pixel)), pixel) << "colour " << c << " alpha " << a;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 65280);
}

TEST(Premultiply, FaintOrEmptyPixelsBecomeTransparentBlack) {
  EXPECT_EQ(unpremultiply_pixel({100, 50, 0, 128}), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(unpremultiply_pixel({0, 0, 0, 0}), (Rgba8{0, 0, 0, 0}));
  // 129 is the faintest alpha that still reads 8-bit alpha 1 ((129 * 255 + 32767) / 65535).
  EXPECT_EQ(unpremultiply_pixel({129, 0, 0, 129}), (Rgba8{255, 0, 0, 1}));
  // A colour above its alpha (never made here) is capped.
  EXPECT_EQ(unpremultiply_pixel({65535, 0, 0, 32768}), (Rgba8{255, 0, 0, 128}));
}

TEST(Premultiply, WholeImagesKeepPixelOrder) {
  image_decode::RgbaImage image(2, 1);
  image.pixels = {10, 20, 30, 255, 1, 2, 3, 0};
  const Rgba16Image wide = premultiply(std::move(image));
  ASSERT_EQ(wide.samples.size(), 8u);
  EXPECT_EQ(wide.samples[0], 2570);
  EXPECT_EQ(wide.samples[3], 65535);
  EXPECT_EQ(wide.samples[7], 0);
  Rgba16Image copy = wide;
  const image_decode::RgbaImage back = unpremultiply(std::move(copy));
  EXPECT_EQ(back.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace velloquin::alpha_resampling
