/*
 * Checks the measurement that counts the pixels of a frame reaching the alpha threshold, encloses
 * them in a rectangle and picks an anchor by motion mode. The plain path reads the frame's own
 * alpha, while the keyed path takes the unkeyed frame with its colour-key settings. Both must give
 * the same plan, which is tested on random scenes by keying a copy first and measuring that. Bad
 * settings and broken buffers come back as errors, but a frame without content is a valid result.
 */
#include "analysis/frame_measurement.hpp"

#include <algorithm>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "analysis/bounds_test_support.hpp"
#include "processing/color_key.hpp"

namespace velloquin::analysis {
namespace {

using namespace bounds_testing;

TEST(FrameMeasurement, FindsTheContentRectangleAndTheAnchorOfEachMode) {
  const auto image = frame_with(20, 20, {8, 10, 4, 4});
  struct ModeCase {
    MotionMode mode;
    IntPoint anchor;
  };
  // The block covers columns 8 to 11 and rows 10 to 13. Anchors are pixels inside it, with halves
  // rounded down: the centre column is 8 + 3 / 2 = 9, the centre row 10 + 3 / 2 = 11 and the
  // bottom row 13. Preserving source motion gives the same anchor as bottom centre.
  for (const ModeCase c : {ModeCase{MotionMode::preserveSourceMotion, {9, 13}},
                           ModeCase{MotionMode::stabilizeBottomCenter, {9, 13}},
                           ModeCase{MotionMode::stabilizeCenter, {9, 11}}}) {
    auto plan = measure_frame_bounds(7, image, bounds(c.mode));
    ASSERT_TRUE(plan.has_value());
    FrameBoundsPlan expected = measured(7, {8, 10, 4, 4}, 16, c.anchor);
    EXPECT_EQ(*plan, expected);
  }
}

TEST(FrameMeasurement, CountsOnlyPixelsAtOrAboveTheThreshold) {
  auto image = frame_with(10, 6, {0, 0, 0, 0});
  set_alpha(image, 2, 5, 255);
  set_alpha(image, 7, 1, 254);
  set_alpha(image, 4, 3, 1);
  struct ThresholdCase {
    std::uint8_t threshold;
    std::uint64_t count;
    std::optional<IntRect> rect;
  };
  // At 254 the pixels (2, 5) and (7, 1) count, spanning columns 2 to 7 and rows 1 to 5, hence {2,
  // 1, 6, 5}. Threshold 1 also lets in (4, 3), which already lies inside, so the count grows and
  // the rectangle does not.
  for (const ThresholdCase c :
       {ThresholdCase{255, 1, IntRect{2, 5, 1, 1}}, ThresholdCase{254, 2, IntRect{2, 1, 6, 5}},
        ThresholdCase{2, 2, IntRect{2, 1, 6, 5}}, ThresholdCase{1, 3, IntRect{2, 1, 6, 5}}}) {
    auto plan = measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 0, c.threshold));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->qualifyingPixelCount, c.count) << int(c.threshold);
    EXPECT_EQ(plan->contentBounds, c.rect) << int(c.threshold);
    EXPECT_FALSE(plan->empty);
  }
}

TEST(FrameMeasurement, AnEmptyFrameHasNoRectangleOrAnchor) {
  // Alpha 127 is one below the default threshold of 128, so all 25 pixels are faintly visible and
  // none counts.
  auto image = frame_with(5, 5, {0, 0, 5, 5}, 127);
  auto plan = measure_frame_bounds(3, image, bounds(MotionMode::stabilizeBottomCenter));
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(*plan, empty_frame(3));
}

TEST(FrameMeasurement, ContentAtTheCornersAndTheFullFrame) {
  auto image = frame_with(9, 7, {0, 0, 0, 0});
  set_alpha(image, 0, 0, 200);
  set_alpha(image, 8, 6, 200);
  auto plan = measure_frame_bounds(0, image, bounds(MotionMode::stabilizeBottomCenter));
  ASSERT_TRUE(plan.has_value());
  // The count is 2 although the rectangle spans all 63 pixels: it counts qualifying pixels, not
  // area.
  EXPECT_EQ(*plan, measured(0, {0, 0, 9, 7}, 2, {4, 6}));

  auto full =
      measure_frame_bounds(1, frame_with(1, 1, {0, 0, 1, 1}), bounds(MotionMode::stabilizeCenter));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, measured(1, {0, 0, 1, 1}, 1, {0, 0}));
}

TEST(FrameMeasurement, RefusesAThresholdOfZeroAndPaddingBeyond4096) {
  const auto image = frame_with(4, 4, {1, 1, 2, 2});
  // At zero even fully transparent pixels would reach the threshold, and no frame could be empty.
  auto zero = measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 0, 0));
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(),
            error::new_app_error(ErrorCode::invalid_bounds, "Alpha threshold must be between 1 and 255."));

  // The limit is inclusive and does not depend on the frame, which is only 4 x 4 here.
  EXPECT_TRUE(
      measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 4096)).has_value());
  auto wide = measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 4097));
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error(), error::new_app_error(ErrorCode::invalid_bounds,
                                               "Bounds padding cannot exceed 4096 source pixels."));

  // The threshold is judged first.
  EXPECT_EQ(
      measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 5000, 0)).error().message,
      "Alpha threshold must be between 1 and 255.");
}

TEST(FrameMeasurement, RefusesABrokenBuffer) {
  auto image = frame_with(4, 4, {1, 1, 2, 2});
  // Eight bytes hold two pixels where 4 x 4 needs 64 bytes, so the length has to be checked before
  // the pixels are read.
  image.pixels.resize(8);
  EXPECT_EQ(measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter)).error().code,
            ErrorCode::internal);
}

// A frame of the key colour give or take a little, with a block of other colours and a few stray pixels
// anywhere: after keying, the content lies somewhere inside, and rows start and end in different places.
image_decode::RgbaImage keyed_scene(std::uint32_t width, std::uint32_t height, model::RgbColor target,
                                    std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  // The offset runs from -32 to 31. Clamping keeps a channel near its end of the range: 250 + 20
  // becomes 255, where a plain cast would wrap to 14.
  const auto near = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + byte(rng) / 4 - 32, 0, 255)); };
  image_decode::RgbaImage image(width, height);
  const std::uint32_t left = static_cast<std::uint32_t>(byte(rng)) % width;
  const std::uint32_t top = static_cast<std::uint32_t>(byte(rng)) % height;
  // The + 1 lets the block be empty or reach the right edge, but not pass it. One byte would give
  // at most 255 columns, so it is multiplied by 7 to let blocks in the wide frames cross column
  // 1,024.
  const std::uint32_t right = left + static_cast<std::uint32_t>(byte(rng) * 7) % (width - left + 1);
  const std::uint32_t bottom = top + static_cast<std::uint32_t>(byte(rng)) % (height - top + 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      const bool content = (x >= left && x < right && y >= top && y < bottom) || byte(rng) < 2;
      if (content) {
        // The comma operators fix the order of the three draws, so a seed leads to one scene.
        p[0] = static_cast<std::uint8_t>(byte(rng)), p[1] = static_cast<std::uint8_t>(byte(rng)),
        p[2] = static_cast<std::uint8_t>(byte(rng));
      } else {
        p[0] = near(target.r), p[1] = near(target.g), p[2] = near(target.b);
      }
      // More than one pixel in five draws an alpha of its own, so keying also meets pixels that
      // were not opaque before.
      p[3] = static_cast<std::uint8_t>(byte(rng) < 200 ? 255 : byte(rng));
    }
  }
  return image;
}

TEST(FrameMeasurement, KeyedMeasurementIsTheMeasurementOfTheKeyedFrame) {
  // A fixed seed brings a failing round back on the next run. The lambda below and keyed_scene
  // draw from this same generator, so adding or removing a draw changes all later rounds.
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto b = [&] { return static_cast<std::uint8_t>(byte(rng)); };
  struct Size {
    std::uint32_t width, height;
  };
  // Widths around the sixteen-pixel groups and the 1,024-pixel runs the measurement takes alpha out in.
  const Size sizes[] = {{1, 1}, {7, 5}, {16, 3}, {17, 9}, {64, 64}, {1023, 2}, {1024, 3}, {1025, 2}, {2049, 2}};
  for (int round = 0; round < 300; ++round) {
    const Size size = sizes[round % std::size(sizes)];
    // Every tenth round has keying switched off, and the two paths must agree there too.
    model::ProcessingSettings processing{
        .enabled = round % 10 != 0, .target = {b(), b(), b()}, .tolerance = b(), .edgeSoftness = b(),
        .spillSuppression = b()};
    // The threshold stays within 1 to 255, since zero would be refused: a byte of 0 gives 1, 254
    // gives 255, and 255 gives 1 again.
    const model::BoundsSettings settings =
        bounds(round % 2 == 0 ? MotionMode::stabilizeCenter : MotionMode::stabilizeBottomCenter, true, 0,
               static_cast<std::uint8_t>(1 + b() % 255));
    const auto image = keyed_scene(size.width, size.height, processing.target, rng);
    auto keyed = processing::apply_color_key_copy(image, processing);
    ASSERT_TRUE(keyed.has_value());
    auto want = measure_frame_bounds(round, *keyed, settings);
    auto got = measure_keyed_frame_bounds(round, image, processing, settings);
    ASSERT_TRUE(want.has_value() && got.has_value());
    ASSERT_EQ(*got, *want) << "round " << round << ", " << size.width << " x " << size.height;
  }
}

TEST(FrameMeasurement, KeyedMeasurementMakesTheChecksOfTheMeasurement) {
  const model::ProcessingSettings green{
      .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 20, .spillSuppression = 0};
  const auto image = frame_with(4, 4, {1, 1, 2, 2});
  // Both settings are wrong here, so this also pins the order: the threshold is reported before
  // the padding, as in the plain measurement.
  EXPECT_EQ(measure_keyed_frame_bounds(0, image, green, bounds(MotionMode::stabilizeCenter, true, 5000, 0)).error(),
            error::new_app_error(ErrorCode::invalid_bounds, "Alpha threshold must be between 1 and 255."));
  EXPECT_EQ(measure_keyed_frame_bounds(0, image, green, bounds(MotionMode::stabilizeCenter, true, 4097)).error(),
            error::new_app_error(ErrorCode::invalid_bounds, "Bounds padding cannot exceed 4096 source pixels."));
  auto broken = image;
  broken.pixels.resize(8);
  EXPECT_EQ(measure_keyed_frame_bounds(0, broken, green, bounds(MotionMode::stabilizeCenter)).error().code,
            ErrorCode::internal);
}

}  // namespace
}  // namespace velloquin::analysis
