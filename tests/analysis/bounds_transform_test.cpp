/*
 * Checks how a frame is shifted by a plan's translation and then cut to a crop rectangle. The crop
 * is in the coordinates of the shifted frame, so output (x, y) shows source (crop.x + x -
 * translation.x, crop.y + y - translation.y), or transparent black where that falls outside the
 * source. The cases go from an exact copy through padding and dropped pixels to extreme offsets
 * and refused sizes.
 */
#include "analysis/bounds_transform.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "analysis/bounds_test_support.hpp"

namespace velloquin::analysis {
namespace {

using image_decode::Rgba8;
using image_decode::RgbaImage;
using namespace bounds_testing;

// A 3 x 2 frame whose pixels are all different, one of them transparent but coloured.
RgbaImage numbered_frame() {
  RgbaImage image(3, 2);
  // Pixel i sits at (i % 3, i / 3), so the transparent one, i = 4, is at (1, 1) with colour 14,
  // 24, 34.
  for (std::uint8_t i = 0; i < 6; ++i) {
    std::uint8_t* p = image.pixels.data() + i * 4;
    p[0] = static_cast<std::uint8_t>(10 + i), p[1] = static_cast<std::uint8_t>(20 + i),
    p[2] = static_cast<std::uint8_t>(30 + i), p[3] = i == 4 ? 0 : 255;
  }
  return image;
}

FrameBoundsPlan moved_by(std::int32_t x, std::int32_t y) {
  FrameBoundsPlan plan;
  plan.translation = {x, y};
  return plan;
}

constexpr Rgba8 kClear{0, 0, 0, 0};

TEST(BoundsTransform, TheWholeFrameUnmovedIsAnExactCopy) {
  const RgbaImage frame = numbered_frame();
  auto out = apply_bounds_transform(frame, moved_by(0, 0), {0, 0, 3, 2});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->width, 3u);
  EXPECT_EQ(out->height, 2u);
  // Comparing raw bytes means the colour under the transparent pixel has to survive as well.
  EXPECT_EQ(out->pixels, frame.pixels);
}

TEST(BoundsTransform, ALargerCropPadsWithTransparentBlack) {
  const RgbaImage frame = numbered_frame();
  auto out = apply_bounds_transform(frame, moved_by(0, 0), {-1, -1, 5, 4});
  ASSERT_TRUE(out.has_value());
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      // The 5 x 4 crop leaves a border one pixel wide around the frame. The unsigned x - 1 and y -
      // 1 are worked out only when inside is true, so they cannot wrap at zero.
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      EXPECT_EQ(out->at(x, y), inside ? frame.at(x - 1, y - 1) : kClear) << x << "," << y;
    }
  }
}

TEST(BoundsTransform, WhatTheTranslationMovesOutsideIsDropped) {
  const RgbaImage frame = numbered_frame();
  // Two columns right and one row up: only source (0, 1) lands, at (2, 0).
  auto out = apply_bounds_transform(frame, moved_by(2, -1), {0, 0, 3, 2});
  ASSERT_TRUE(out.has_value());
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(out->at(x, y), x == 2 && y == 0 ? frame.at(0, 1) : kClear) << x << "," << y;
    }
  }
  // The transparent source pixel keeps its colour where it lands.
  auto shifted = apply_bounds_transform(frame, moved_by(-1, 0), {0, 1, 2, 1});
  ASSERT_TRUE(shifted.has_value());
  EXPECT_EQ(shifted->at(0, 0), frame.at(1, 1));
  EXPECT_EQ(shifted->at(0, 0).a, 0);
  EXPECT_EQ(shifted->at(1, 0), frame.at(2, 1));

  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const std::int32_t min = std::numeric_limits<std::int32_t>::min();
  // None of these crops meets the shifted frame. In 32 bits the first offset, min - max, would
  // wrap to 1 and the second, max - min, to -1, and source pixels would wrongly appear. The third
  // is an ordinary miss, reading from column -5.
  for (const auto& [plan, crop] : {std::pair{moved_by(max, max), model::IntRect{min, min, 4, 4}},
                                   std::pair{moved_by(min, 0), model::IntRect{max, 0, 4, 4}},
                                   std::pair{moved_by(5, 0), model::IntRect{0, 0, 4, 4}}}) {
    auto gone = apply_bounds_transform(frame, plan, crop);
    ASSERT_TRUE(gone.has_value());
    // A crop that misses the frame is still a success: 4 x 4 clear pixels of four bytes each.
    EXPECT_EQ(gone->pixels, std::vector<std::uint8_t>(64, 0));
  }
}

TEST(BoundsTransform, RefusesACropBeyondTheAllocationLimit) {
  const AppError limit = error::new_app_error(
      ErrorCode::invalid_bounds, "The planned bounds transform exceeds Velloquin's allocation safety limit.");
  // An empty side, a side of 65'536, and an area of 100'010'000 pixels whose sides are each far
  // shorter all give the same error.
  for (const model::IntRect crop :
       {model::IntRect{0, 0, 0, 5}, model::IntRect{0, 0, 5, 0}, model::IntRect{0, 0, 65'536, 1},
        model::IntRect{0, 0, 1, 65'536}, model::IntRect{0, 0, 10'001, 10'000}}) {
    auto out = apply_bounds_transform(numbered_frame(), moved_by(0, 0), crop);
    ASSERT_FALSE(out.has_value()) << crop.width << "x" << crop.height;
    EXPECT_EQ(out.error(), limit);
  }
}

}  // namespace
}  // namespace velloquin::analysis
