#include "analysis/frame_measurement.hpp"

#include <gtest/gtest.h>

#include "analysis/bounds_test_support.hpp"

namespace velloquin::analysis {
namespace {

using namespace bounds_testing;

TEST(FrameMeasurement, FindsTheContentRectangleAndTheAnchorOfEachMode) {
  const auto image = frame_with(20, 20, {8, 10, 4, 4});
  struct ModeCase {
    MotionMode mode;
    IntPoint anchor;
  };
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
  EXPECT_EQ(*plan, measured(0, {0, 0, 9, 7}, 2, {4, 6}));

  auto full =
      measure_frame_bounds(1, frame_with(1, 1, {0, 0, 1, 1}), bounds(MotionMode::stabilizeCenter));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, measured(1, {0, 0, 1, 1}, 1, {0, 0}));
}

TEST(FrameMeasurement, RefusesAThresholdOfZeroAndPaddingBeyond4096) {
  const auto image = frame_with(4, 4, {1, 1, 2, 2});
  auto zero = measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter, true, 0, 0));
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(),
            error::new_app_error(ErrorCode::invalid_bounds, "Alpha threshold must be between 1 and 255."));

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
  image.pixels.resize(8);
  EXPECT_EQ(measure_frame_bounds(0, image, bounds(MotionMode::stabilizeCenter)).error().code,
            ErrorCode::internal);
}

}  // namespace
}  // namespace velloquin::analysis
