#include "alpha_resampling/place_frame.hpp"

#include <gtest/gtest.h>

namespace velloquin::alpha_resampling {
namespace {

using image_decode::Rgba8;
using image_decode::RgbaImage;
using model::CanvasSettings;
using model::HorizontalAlign;
using model::VerticalAlign;

RgbaImage filled(std::uint32_t w, std::uint32_t h, Rgba8 pixel) {
  RgbaImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = pixel.r, image.pixels[i + 1] = pixel.g, image.pixels[i + 2] = pixel.b;
    image.pixels[i + 3] = pixel.a;
  }
  return image;
}

void set(RgbaImage& image, std::uint32_t x, std::uint32_t y, Rgba8 pixel) {
  std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  p[0] = pixel.r, p[1] = pixel.g, p[2] = pixel.b, p[3] = pixel.a;
}

constexpr CanvasSettings centred(std::uint32_t w, std::uint32_t h) {
  return {w, h, HorizontalAlign::center, VerticalAlign::center};
}

TEST(PlaceFrameOnCanvas, DescribesThePlacementAndLeavesTheRestTransparent) {
  const Rgba8 colour{10, 200, 30, 255};
  auto placed = place_frame_on_canvas(filled(640, 480, colour), centred(256, 256));
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_EQ(placed->canvas_width, 256u);
  EXPECT_EQ(placed->canvas_height, 256u);
  EXPECT_EQ(placed->placement.content_width, 256u);
  EXPECT_EQ(placed->placement.content_height, 192u);
  EXPECT_EQ(placed->placement.offset_x, 0u);
  EXPECT_EQ(placed->placement.offset_y, 32u);
  EXPECT_EQ(placed->placement.scale_numerator, 256u);
  EXPECT_EQ(placed->placement.scale_denominator, 640u);
  EXPECT_FALSE(placed->upscaled());
  ASSERT_EQ(placed->canvas.width, 256u);
  ASSERT_EQ(placed->canvas.pixels.size(), 256u * 256 * 4);
  for (std::uint32_t y = 0; y < 256; ++y) {
    const Rgba8 want = y >= 32 && y < 224 ? colour : Rgba8{};
    for (std::uint32_t x = 0; x < 256; ++x) ASSERT_EQ(placed->canvas.at(x, y), want) << x << "," << y;
  }
}

TEST(PlaceFrameOnCanvas, UpscalesSmallFrames) {
  RgbaImage image = filled(32, 32, {0, 0, 255, 255});
  set(image, 0, 0, {255, 0, 0, 255});
  auto placed =
      place_frame_on_canvas(std::move(image), {64, 100, HorizontalAlign::left, VerticalAlign::bottom});
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->placement.content_width, 64u);
  EXPECT_EQ(placed->placement.content_height, 64u);
  EXPECT_EQ(placed->placement.offset_y, 36u);
  EXPECT_EQ(placed->placement.scale_numerator, 64u);
  EXPECT_EQ(placed->placement.scale_denominator, 32u);
  EXPECT_TRUE(placed->upscaled());
  EXPECT_EQ(placed->canvas.at(0, 35), (Rgba8{}));
  EXPECT_EQ(placed->canvas.at(0, 36), (Rgba8{255, 0, 0, 255}));  // the corner pixel covers its own corner
  EXPECT_EQ(placed->canvas.at(63, 99), (Rgba8{0, 0, 255, 255}));
  const Rgba8 mixed = placed->canvas.at(1, 37);
  EXPECT_GT(mixed.r, 0);
  EXPECT_GT(mixed.b, 0);
  EXPECT_EQ(mixed.a, 255);
}

TEST(PlaceFrameOnCanvas, AtItsOwnSizeEveryVisiblePixelIsKeptExactly) {
  // Every colour value with every alpha from 0 to 255, one row per alpha.
  RgbaImage image(256, 256);
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      set(image, c, a,
          {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7),
           static_cast<std::uint8_t>(a)});
    }
  }
  const RgbaImage original = image;
  auto placed = place_frame_on_canvas(std::move(image), centred(256, 256));
  ASSERT_TRUE(placed.has_value());
  EXPECT_FALSE(placed->upscaled());
  for (std::uint32_t c = 0; c < 256; ++c) EXPECT_EQ(placed->canvas.at(c, 0), (Rgba8{})) << c;
  for (std::uint32_t a = 1; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c)
      ASSERT_EQ(placed->canvas.at(c, a), original.at(c, a)) << c << "," << a;
  }
}

TEST(PlaceFrameOnCanvas, TransparentNeighboursLendNoColour) {
  // Opaque red on the left, fully transparent green on the right.
  RgbaImage image = filled(8, 8, {0, 255, 0, 0});
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) set(image, x, y, {255, 0, 0, 255});
  }
  for (const CanvasSettings& canvas : {centred(3, 3), centred(64, 64), centred(5, 5)}) {
    auto placed = place_frame_on_canvas(RgbaImage(image), canvas);
    ASSERT_TRUE(placed.has_value());
    bool edge_seen = false;
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
      for (std::uint32_t x = 0; x < canvas.width; ++x) {
        const Rgba8 p = placed->canvas.at(x, y);
        if (p.a == 0) {
          ASSERT_EQ(p, (Rgba8{})) << canvas.width;
          continue;
        }
        ASSERT_EQ(p.r, 255) << canvas.width << ": " << x << "," << y;
        ASSERT_EQ(p.g, 0) << canvas.width << ": " << x << "," << y;
        ASSERT_EQ(p.b, 0);
        edge_seen = edge_seen || p.a < 255;
      }
    }
    EXPECT_TRUE(edge_seen) << canvas.width;
  }
}

TEST(PlaceFrameOnCanvas, ThinFramesKeepAtLeastOnePixel) {
  auto placed = place_frame_on_canvas(filled(1, 1000, {9, 9, 9, 255}), centred(64, 64));
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->placement.content_width, 1u);
  EXPECT_EQ(placed->placement.content_height, 64u);
  EXPECT_EQ(placed->placement.offset_x, 31u);
  EXPECT_EQ(placed->canvas.at(31, 10), (Rgba8{9, 9, 9, 255}));
  EXPECT_EQ(placed->canvas.at(30, 10), (Rgba8{}));
  EXPECT_EQ(placed->canvas.at(32, 10), (Rgba8{}));
}

TEST(PlaceFrameOnCanvas, TakesDecodedLayouts) {
  image_decode::DecodedImage grey = image_decode::make_decoded_image(2, 2, image_decode::ColorType::grey16);
  std::fill(grey.samples16.begin(), grey.samples16.end(), std::uint16_t{0x8080});
  auto placed = place_frame_on_canvas(std::move(grey), centred(4, 2));
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->placement.offset_x, 1u);
  EXPECT_EQ(placed->canvas.at(1, 0), (Rgba8{128, 128, 128, 255}));
  EXPECT_EQ(placed->canvas.at(0, 0), (Rgba8{}));
}

TEST(PlaceFrameOnCanvas, RefusesSizesOutOfRangeInOrder) {
  struct Refusal {
    std::uint32_t sw, sh, cw, ch;
    const char* message;
  };
  const Refusal cases[] = {
      {0, 10, 10, 10, "Source width must be between 1 and 65535."},
      {65536, 1, 10, 10, "Source width must be between 1 and 65535."},
      {0, 0, 0, 0, "Source width must be between 1 and 65535."},
      {10, 0, 10, 10, "Source height must be between 1 and 65535."},
      {1, 65536, 0, 10, "Source height must be between 1 and 65535."},
      {10, 10, 0, 10, "Canvas width must be between 1 and 4096."},
      {10, 10, 4097, 0, "Canvas width must be between 1 and 4096."},
      {10, 10, 10, 0, "Canvas height must be between 1 and 4096."},
      {10, 10, 10, 4097, "Canvas height must be between 1 and 4096."},
  };
  for (const Refusal& c : cases) {
    // The size is all that is checked: no buffer is needed to be refused.
    RgbaImage image;
    image.width = c.sw;
    image.height = c.sh;
    auto placed = place_frame_on_canvas(std::move(image), centred(c.cw, c.ch));
    ASSERT_FALSE(placed.has_value()) << c.message;
    EXPECT_EQ(placed.error(), error::new_app_error(ErrorCode::invalid_input, c.message));
    image_decode::DecodedImage decoded;
    decoded.width = c.sw;
    decoded.height = c.sh;
    auto from_decoded = place_frame_on_canvas(std::move(decoded), centred(c.cw, c.ch));
    ASSERT_FALSE(from_decoded.has_value());
    EXPECT_EQ(from_decoded.error().message, c.message);
  }
  auto accepted = place_frame_on_canvas(filled(65535, 1, {1, 2, 3, 4}), centred(4096, 4096));
  EXPECT_TRUE(accepted.has_value());
}

}  // namespace
}  // namespace velloquin::alpha_resampling
