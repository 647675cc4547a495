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

// The whole-image conversions take shortcuts for transparent, opaque and faint pixels; every colour with
// every alpha must still come out as the per-pixel formula gives it, both ways.
TEST(Premultiply, WholeImagesMatchThePixelFormulaForEveryColourAndAlpha) {
  image_decode::RgbaImage image(256, 256);
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      std::uint8_t* p = image.pixels.data() + (std::size_t{a} * 256 + c) * 4;
      p[0] = static_cast<std::uint8_t>(c), p[1] = static_cast<std::uint8_t>(255 - c);
      p[2] = static_cast<std::uint8_t>(c * 7), p[3] = static_cast<std::uint8_t>(a);
    }
  }
  const image_decode::RgbaImage original = image;
  Rgba16Image wide = premultiply(std::move(image));
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      const std::uint16_t* p = wide.samples.data() + (std::size_t{y} * 256 + x) * 4;
      ASSERT_EQ((std::array<std::uint16_t, 4>{p[0], p[1], p[2], p[3]}), premultiply_pixel(original.at(x, y)))
          << "colour " << x << " alpha " << y;
    }
  }
  // Back from samples of every alpha, faint ones included, with colours up to that alpha.
  Rgba16Image samples(256, 257);
  for (std::size_t i = 0; i < samples.samples.size(); i += 4) {
    const auto a = static_cast<std::uint16_t>((i / 4) % 65'536);
    samples.samples[i] = a, samples.samples[i + 1] = static_cast<std::uint16_t>(a / 3);
    samples.samples[i + 2] = static_cast<std::uint16_t>(a / 2 + 1), samples.samples[i + 3] = a;
  }
  const Rgba16Image copy = samples;
  const image_decode::RgbaImage back = unpremultiply(std::move(samples));
  for (std::size_t i = 0; i < copy.samples.size(); i += 4) {
    const image_decode::Rgba8 want =
        unpremultiply_pixel({copy.samples[i], copy.samples[i + 1], copy.samples[i + 2], copy.samples[i + 3]});
    const std::uint8_t* p = back.pixels.data() + i;
    ASSERT_EQ((image_decode::Rgba8{p[0], p[1], p[2], p[3]}), want) << "pixel " << i / 4;
  }
}

// Rows are converted several pixels at a time, with shortcuts for runs of transparent, opaque and faint
// pixels; runs of each kind, and runs that mix them, must come out as the per-pixel formula gives them.
TEST(Premultiply, RowsMatchThePixelFormulaInRunsOfEveryKind) {
  // Every colour in runs of one alpha (0, 255 and between), then alphas that change from pixel to pixel.
  std::vector<std::uint8_t> straight;
  for (const int a : {0, 255, 1, 254, 128}) {
    for (int c = 0; c < 256; ++c)
      straight.insert(straight.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                       static_cast<std::uint8_t>(c * 7), static_cast<std::uint8_t>(a)});
  }
  for (int i = 0; i < 1024; ++i) {
    const std::uint8_t a = (i % 3 == 0) ? 255 : (i % 3 == 1 ? 0 : static_cast<std::uint8_t>(i));
    straight.insert(straight.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 2),
                                     static_cast<std::uint8_t>(i * 13), a});
  }
  // One pixel more than a whole number of runs: the remainder is converted too.
  straight.insert(straight.end(), {9, 8, 7, 200});
  const std::size_t count = straight.size() / 4;
  std::vector<std::uint16_t> wide(count * 4);
  premultiply_row(straight.data(), count, wide.data());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = straight.data() + i * 4;
    ASSERT_EQ((std::array<std::uint16_t, 4>{wide[i * 4], wide[i * 4 + 1], wide[i * 4 + 2], wide[i * 4 + 3]}),
              premultiply_pixel({p[0], p[1], p[2], p[3]}))
        << "pixel " << i;
  }

  // Back: every colour sample under full alpha, under faint alphas and under alphas that change from pixel
  // to pixel, colours above their alpha included.
  std::vector<std::uint16_t> samples;
  for (std::uint32_t c = 0; c < 65'536; ++c) {
    const auto v = static_cast<std::uint16_t>(c);
    samples.insert(samples.end(),
                   {v, static_cast<std::uint16_t>(65'535 - c), static_cast<std::uint16_t>(c * 7), 65'535});
  }
  for (std::uint32_t i = 0; i < 4096; ++i) {
    const auto a = static_cast<std::uint16_t>(i % 4 == 3 ? 65'535 : (i % 2 == 0 ? i % 129 : i * 16 + 1));
    samples.insert(samples.end(),
                   {static_cast<std::uint16_t>(i * 31), static_cast<std::uint16_t>(a / 2), a, a});
  }
  samples.insert(samples.end(), {500, 400, 300, 1000});
  const std::size_t back_count = samples.size() / 4;
  std::vector<std::uint8_t> back(back_count * 4);
  unpremultiply_row(samples.data(), back_count, back.data());
  for (std::size_t i = 0; i < back_count; ++i) {
    const std::uint16_t* p = samples.data() + i * 4;
    ASSERT_EQ((Rgba8{back[i * 4], back[i * 4 + 1], back[i * 4 + 2], back[i * 4 + 3]}),
              unpremultiply_pixel({p[0], p[1], p[2], p[3]}))
        << "pixel " << i;
  }
}

}  // namespace
}  // namespace velloquin::alpha_resampling
