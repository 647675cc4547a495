/*
 * Checks the pixels and the reported placement when a frame is fitted and resampled onto a
 * transparent canvas. Small synthetic images pin down positions, exact copies at unchanged size,
 * colour at transparent edges and the order of refusals. The last test uses the whole-frame path
 * as its reference: the sparse path, both with its own canvas and into a caller's buffer, must
 * give identical bytes.
 */
#include "alpha_resampling/place_frame.hpp"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace velloquin::alpha_resampling {
namespace {

using image_decode::Rgba8;
using image_decode::RgbaImage;
using model::CanvasSettings;
using model::HorizontalAlign;
using model::VerticalAlign;

// Pixels are four bytes each in r, g, b, a order with no padding between rows, which is why one
// flat loop can fill the image.
RgbaImage filled(std::uint32_t w, std::uint32_t h, Rgba8 pixel) {
  RgbaImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = pixel.r, image.pixels[i + 1] = pixel.g, image.pixels[i + 2] = pixel.b;
    image.pixels[i + 3] = pixel.a;
  }
  return image;
}

// The caller keeps x and y inside the image. The index is widened to size_t before multiplying, so
// the product is not formed in 32 bits.
void set(RgbaImage& image, std::uint32_t x, std::uint32_t y, Rgba8 pixel) {
  std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  p[0] = pixel.r, p[1] = pixel.g, p[2] = pixel.b, p[3] = pixel.a;
}

constexpr CanvasSettings centred(std::uint32_t w, std::uint32_t h) {
  return {w, h, HorizontalAlign::center, VerticalAlign::center};
}

// The 640 x 480 frame shrinks to 256 x 192, so rows 32 to 223 hold the colour and the 32 rows
// above and below must be all zero. A uniform source makes the resampled colour exact, which
// permits a test for equality at each pixel.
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

// The width limits at 64 / 32, a factor of 2, so the content is 64 x 64 and bottom alignment puts
// it at row 100 - 64 = 36. One red corner in a blue image shows both where the content starts and
// that neighbouring pixels are blended.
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
  // This is the second content pixel both across and down. Its centre maps to 1.5 / 2 = 0.75 in
  // the source, past the centre of the red pixel at 0.5, so blue has to contribute. Only the
  // presence of both colours is checked, not their exact weights.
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
  // The image is moved into the call below, so the comparison needs its own copy.
  const RgbaImage original = image;
  auto placed = place_frame_on_canvas(std::move(image), centred(256, 256));
  ASSERT_TRUE(placed.has_value());
  EXPECT_FALSE(placed->upscaled());
  // Row 0 has alpha 0 and is the exception: its colours are dropped and the result is transparent
  // black. The exact comparison therefore starts at alpha 1.
  for (std::uint32_t c = 0; c < 256; ++c) EXPECT_EQ(placed->canvas.at(c, 0), (Rgba8{})) << c;
  for (std::uint32_t a = 1; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c)
      ASSERT_EQ(placed->canvas.at(c, a), original.at(c, a)) << c << "," << a;
  }
}

// Averaging straight colours across the edge would mix green into the red. Weighting colour by
// alpha prevents this, so a pixel on the edge may lose alpha but must stay pure red.
TEST(PlaceFrameOnCanvas, TransparentNeighboursLendNoColour) {
  // Opaque red on the left, fully transparent green on the right.
  RgbaImage image = filled(8, 8, {0, 255, 0, 0});
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) set(image, x, y, {255, 0, 0, 255});
  }
  // The colour edge lies at half the width. On 3 and 5 pixels it falls inside a column, at 1.5 and
  // 2.5, and on 64 the enlargement blends across it, so shrinking and enlarging both meet partial
  // alpha.
  for (const CanvasSettings& canvas : {centred(3, 3), centred(64, 64), centred(5, 5)}) {
    // The call consumes its image, so each canvas size gets a fresh copy.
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
        // Without a partly transparent pixel the colour checks would never have touched a blended
        // edge, so the test demands at least one for each size.
        edge_seen = edge_seen || p.a < 255;
      }
    }
    EXPECT_TRUE(edge_seen) << canvas.width;
  }
}

// The scaled width is 64 / 1000 = 0.064 and is raised to 1, which leaves 63 columns. Half of that,
// rounded down, puts the content in column 31, and the columns on both sides must stay empty.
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

// A decoded image can be passed without converting it first. The 16-bit grey 0x8080 is 128 * 257,
// so it becomes exactly 128 in the three colours, with full alpha. The 2 x 2 content on a canvas 4
// wide leaves one empty column on each side.
TEST(PlaceFrameOnCanvas, TakesDecodedLayouts) {
  image_decode::DecodedImage grey = image_decode::make_decoded_image(2, 2, image_decode::ColorType::grey16);
  std::fill(grey.samples16.begin(), grey.samples16.end(), std::uint16_t{0x8080});
  auto placed = place_frame_on_canvas(std::move(grey), centred(4, 2));
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->placement.offset_x, 1u);
  EXPECT_EQ(placed->canvas.at(1, 0), (Rgba8{128, 128, 128, 255}));
  EXPECT_EQ(placed->canvas.at(0, 0), (Rgba8{}));
}

// The checks run source width, source height, canvas width, canvas height, and the first that
// fails gives the message. Rows with several bad values prove the order: with all four at 0 the
// source width is named, and {1, 65536, 0, 10} names the source height.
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
    // The overload for decoded images must refuse the same sizes with the same messages, again
    // before it needs any samples.
    image_decode::DecodedImage decoded;
    decoded.width = c.sw;
    decoded.height = c.sh;
    auto from_decoded = place_frame_on_canvas(std::move(decoded), centred(c.cw, c.ch));
    ASSERT_FALSE(from_decoded.has_value());
    EXPECT_EQ(from_decoded.error().message, c.message);
  }
  // The upper limits themselves are allowed. This frame scales to 4096 / 65535 of a row, so it
  // also relies on the minimum of one pixel.
  auto accepted = place_frame_on_canvas(filled(65535, 1, {1, 2, 3, 4}), centred(4096, 4096));
  EXPECT_TRUE(accepted.has_value());
}

// A frame held as one rectangle of content comes out exactly as the whole frame, transparent black around
// the rectangle, would: shrunk, enlarged and at its own size, with the rectangle at the frame's edges, in its
// middle, a single pixel and empty, its pixels read from a larger image (a stride of their own), and
// invisible pixels that still carry a colour.
TEST(PlaceSparseFrame, PlacesAsTheWholeFrameWould) {
  struct Case {
    std::uint32_t width, height, x, y, region_width, region_height;
    CanvasSettings canvas;
  };
  // Each row gives the frame size, the region's corner and size, and the canvas. For example,
  // {428, 320, 427, 319, 1, 1} holds only the last pixel of the frame, and 40 x 30 on 300 x 200 is
  // limited by its height and grows to 267 x 200.
  const Case cases[] = {
      {428, 320, 60, 90, 178, 144, centred(256, 256)},
      {428, 320, 0, 0, 428, 320, centred(256, 256)},
      {428, 320, 427, 319, 1, 1, centred(256, 256)},
      {100, 60, 10, 0, 90, 60, centred(100, 60)},
      {40, 30, 5, 7, 20, 10, centred(300, 200)},
      {97, 13, 96, 2, 1, 11, {64, 64, HorizontalAlign::left, VerticalAlign::bottom}},
      {50, 50, 0, 0, 0, 0, centred(32, 32)},
      {97, 300, 3, 150, 90, 1, centred(64, 32)},
      {400, 100, 20, 40, 300, 20, centred(50, 90)},
      {300, 40, 0, 39, 300, 1, centred(300, 7)},
  };
  // The fixed seed makes each run use the same pixels, so a failure can be repeated.
  std::mt19937 random(3);
  for (const Case& c : cases) {
    // The region's pixels inside a wider image, two pixels in from its left.
    RgbaImage held(c.region_width + 3, std::max(c.region_height, 1u));
    for (std::uint8_t& byte : held.pixels) byte = static_cast<std::uint8_t>(random());
    // Purely random bytes would seldom give alpha 0 or 255. About a third of the pixels are forced
    // to one of the two, so that invisible, opaque and partly transparent pixels lie side by side.
    for (std::size_t i = 3; i < held.pixels.size(); i += 4) {
      if (random() % 3 == 0) held.pixels[i] = random() % 2 ? 0 : 255;
    }
    RgbaImage whole(c.width, c.height);
    const std::size_t held_stride = std::size_t{held.width} * 4;
    for (std::uint32_t y = 0; y < c.region_height; ++y) {
      // The 8 bytes skip the two pixels left of the region. Rows are copied one by one because the
      // held image and the whole frame have different widths.
      std::memcpy(whole.pixels.data() + ((std::size_t{c.y} + y) * c.width + c.x) * 4,
                  held.pixels.data() + y * held_stride + 8, std::size_t{c.region_width} * 4);
    }
    // The pointer addresses the region's first pixel, not the frame's, while the stride is that of
    // the wider held image. For the empty region the held image is still 3 x 1, so an offset of 8
    // bytes stays within its 12.
    const SparseFrame sparse{c.width, c.height, held.pixels.data() + 8, held_stride,
                             c.x,     c.y,      c.region_width,         c.region_height};
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                             std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height);

    auto expected = place_frame_on_canvas(whole, c.canvas);
    ASSERT_TRUE(expected) << name;
    auto on_canvas = place_sparse_frame_on_canvas(sparse, c.canvas);
    ASSERT_TRUE(on_canvas) << name;
    EXPECT_EQ(on_canvas->placement, expected->placement) << name;
    EXPECT_EQ(on_canvas->canvas.pixels, expected->canvas.pixels) << name;

    // Into a view with room to its right, which stays untouched.
    const std::size_t stride = std::size_t{c.canvas.width} * 4 + 12;
    // Each row has three spare pixels after the canvas. The fill is not zero, so the test also
    // shows that the transparent surroundings are written and not merely assumed to be clear
    // already.
    std::vector<std::uint8_t> cell(stride * c.canvas.height, 0xAB);
    auto into = place_sparse_frame_into(sparse, c.canvas, [&]() -> Result<CanvasView> {
      return CanvasView{cell.data(), stride};
    });
    ASSERT_TRUE(into) << name;
    EXPECT_EQ(into->placement, expected->placement) << name;
    for (std::uint32_t y = 0; y < c.canvas.height; ++y) {
      const std::size_t row = std::size_t{c.canvas.width} * 4;
      // Compared row by row because the expected canvas has no gap between its rows and the cell
      // does.
      ASSERT_EQ(std::memcmp(cell.data() + y * stride, expected->canvas.pixels.data() + y * row, row), 0)
          << name << " row " << y;
      for (std::size_t k = row; k < stride; ++k) ASSERT_EQ(cell[y * stride + k], 0xAB) << name;
    }
  }
  // The checks of the whole frame, in their order.
  EXPECT_EQ(place_sparse_frame_on_canvas(SparseFrame{0, 5}, centred(8, 8)).error().message,
            "Source width must be between 1 and 65535.");
  // The sizes are refused with the usual message even though the callback would only supply an
  // empty view.
  EXPECT_EQ(place_sparse_frame_into(SparseFrame{5, 5}, centred(0, 8),
                                    [] { return Result<CanvasView>(CanvasView{}); })
                .error()
                .message,
            "Canvas width must be between 1 and 4096.");
}

}  // namespace
}  // namespace velloquin::alpha_resampling
