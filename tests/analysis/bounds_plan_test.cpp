/*
 * Checks the planner that turns measured frames into one shared crop and a movement for each
 * frame. It takes the lower median of the anchors as target, moves each frame's anchor there
 * unless source motion is preserved, and forms the crop from the moved contents, or with the whole
 * source when trimming is off. Results are then given relative to that crop, with warnings judged
 * against the source size and the other frames. Most inputs are written by hand so that each
 * number can be worked out; one test feeds in real measurements. Refusals are checked in the order
 * in which the planner finds them.
 */
#include "analysis/bounds_plan.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "analysis/bounds_test_support.hpp"
#include "analysis/frame_measurement.hpp"

namespace velloquin::analysis {
namespace {

using namespace bounds_testing;
using W = BoundsWarningCode;

// The ends of the signed 32-bit range, used to push edges and translations just over it.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Builds an expected entry from a measurement: content bounds, anchor and pixel count carry over,
// and just the fields the planner fills in are replaced.
FrameBoundsPlan planned(FrameBoundsPlan frame, IntPoint translation, IntRect transformed, IntPoint anchor,
                        std::vector<BoundsWarningCode> warnings) {
  frame.translation = translation;
  frame.transformedBounds = transformed;
  frame.transformedAnchor = anchor;
  frame.warnings = std::move(warnings);
  return frame;
}

// An empty frame gets its warning and nothing else, so its other fields must equal the
// measurement's.
FrameBoundsPlan planned_empty(std::uint64_t index) {
  FrameBoundsPlan frame = empty_frame(index);
  frame.warnings = {W::empty};
  return frame;
}

// Fixes the generation at 5 and the revision at 9, which the full comparison expects back. The
// default 100 x 80 source puts the anchor limit at 25 pixels.
Result<model::BoundsAnalysisResult> plan(std::vector<FrameBoundsPlan> frames,
                                         const model::BoundsSettings& settings, std::uint32_t width = 100,
                                         std::uint32_t height = 80) {
  return plan_frame_bounds(5, 9, width, height, std::move(frames), settings);
}

// Three content frames and an empty one in a 100 x 80 source, anchored for the bottom centre:
//   0: (10, 20, 20, 30), anchor (19, 49), 500 pixels
//   1: empty
//   2: (40, 30, 10, 10), anchor (44, 39), 100 pixels: below a quarter of the median 500
//   3: (0, 25, 30, 20), anchor (14, 44), 600 pixels: touches the left edge
// The target is the lower median of each axis: x of 14, 19, 44 is 19; y of 39, 44, 49 is 44.
std::vector<FrameBoundsPlan> bottom_anchored_frames() {
  return {measured(0, {10, 20, 20, 30}, 500, {19, 49}), empty_frame(1),
          measured(2, {40, 30, 10, 10}, 100, {44, 39}), measured(3, {0, 25, 30, 20}, 600, {14, 44})};
}

TEST(BoundsPlan, StabilisesToTheBottomCentreAndTrimsWithPadding) {
  auto result = plan(bottom_anchored_frames(), bounds(MotionMode::stabilizeBottomCenter, true, 2));
  ASSERT_TRUE(result.has_value()) << result.error().message;

  // Translations (0, -5), (-25, 5), (5, 0) move the rectangles to x 5..35, y 15..45; padded by 2.
  model::BoundsAnalysisResult expected;
  expected.generationId = 5;
  expected.sourceRevision = 9;
  expected.algorithmVersion = 1;
  expected.sourceWidth = 100;
  expected.sourceHeight = 80;
  // Taken from the rectangles before they move: columns 0 to 50 and rows 20 to 50.
  expected.unionBounds = {0, 20, 50, 30};
  // The origin is (5, 15) less the padding of 2, and each side is 30 + 2 * 2 = 34.
  expected.sharedCrop = {3, 13, 34, 34};
  expected.sharedTargetAnchor = {19, 44};
  const auto frames = bottom_anchored_frames();
  // Rectangles and anchors are relative to the crop: frame 0 moves to (10, 15), less (3, 13) gives
  // (7, 2), and the shared target (19, 44) becomes (16, 31). Frame 3 keeps its edge warning
  // although it now lies 2 pixels inside the crop, because the warning is about the source image.
  expected.frames = {
      planned(frames[0], {0, -5}, {7, 2, 20, 30}, {16, 31}, {}),
      planned_empty(1),
      planned(frames[2], {-25, 5}, {12, 22, 10, 10}, {16, 31}, {W::size_outlier}),
      planned(frames[3], {5, 0}, {2, 12, 30, 20}, {16, 31}, {W::touches_edge}),
  };
  EXPECT_EQ(*result, expected);
}

TEST(BoundsPlan, PreservedMotionWithoutTrimCropsToTheWholeFrame) {
  auto result = plan(bottom_anchored_frames(), bounds(MotionMode::preserveSourceMotion, false, 4000));
  ASSERT_TRUE(result.has_value());
  // The padding of 4000 has no effect without trim; added here, it would enlarge the crop far
  // beyond the source.
  EXPECT_EQ(result->sharedCrop, (IntRect{0, 0, 100, 80}));
  // The target is computed in every mode, but nothing moves.
  EXPECT_EQ(result->sharedTargetAnchor, (IntPoint{19, 44}));
  for (const FrameBoundsPlan& frame : result->frames) {
    EXPECT_EQ(frame.translation, (IntPoint{0, 0}));
    // The crop starts at (0, 0) and nothing is translated, so crop and source coordinates
    // coincide.
    EXPECT_EQ(frame.transformedBounds, frame.contentBounds);
    EXPECT_EQ(frame.transformedAnchor, frame.frameAnchor);
    EXPECT_FALSE(frame.wouldClip);
  }
  // The size warning compares pixel counts and does not depend on the motion mode.
  EXPECT_EQ(result->frames[2].warnings, std::vector{W::size_outlier});
}

TEST(BoundsPlan, StabilisingWithoutTrimCanReachBeyondTheFrame) {
  // Content from column 10 with its centre at 44 is moved 30 left onto the other frame's centre 14.
  auto result =
      plan({measured(0, {10, 40, 70, 10}, 700, {44, 44}), measured(1, {10, 40, 10, 10}, 100, {14, 44})},
           bounds(MotionMode::stabilizeCenter, false, 7), 100, 100);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->sharedTargetAnchor, (IntPoint{14, 44}));
  EXPECT_EQ(result->frames[0].translation, (IntPoint{-30, 0}));
  // The crop joins the unmoved source, columns 0 to 100, with the moved content, columns -20 to
  // 50. The moved frame as a whole would start at -30, but its part outside the content does not
  // count, and neither does the padding of 7.
  EXPECT_EQ(result->sharedCrop, (IntRect{-20, 0, 120, 100}));
  EXPECT_EQ(result->frames[0].transformedBounds, (IntRect{0, 40, 70, 10}));
  // This frame does not move, yet its rectangle shifts from column 10 to 30, because the crop
  // begins 20 columns left of the source.
  EXPECT_EQ(result->frames[1].transformedBounds, (IntRect{30, 40, 10, 10}));
  EXPECT_EQ(result->frames[1].transformedAnchor, (IntPoint{34, 44}));
}

TEST(BoundsPlan, PaddingGrowsTheTrimmedUnionOnEverySide) {
  auto result = plan({measured(0, {10, 10, 20, 20}, 400, {19, 29})},
                     bounds(MotionMode::stabilizeBottomCenter, true, 2));
  ASSERT_TRUE(result.has_value());
  // Columns and rows 10..30 grow by 2 at both ends to 8..32, so each side gains twice the padding.
  EXPECT_EQ(result->sharedCrop, (IntRect{8, 8, 24, 24}));
  // A single frame is its own target, never an outlier against itself.
  EXPECT_EQ(result->sharedTargetAnchor, (IntPoint{19, 29}));
  EXPECT_EQ(result->frames[0].translation, (IntPoint{0, 0}));
  EXPECT_TRUE(result->frames[0].warnings.empty());
}

TEST(BoundsPlan, TakesTheLowerMedianOfTheAnchors) {
  struct MedianCase {
    std::vector<std::int32_t> xs;
    std::int32_t target;
  };
  // The target is the value at place (n - 1) / 2, counted from 0, after sorting. For 40, 30, 20,
  // 10 that is place 1, which holds 20; the average of the two middle values would be 25. It is
  // therefore a coordinate that some frame really has.
  for (const MedianCase& c : {MedianCase{{20, 10}, 10}, MedianCase{{30, 10, 20}, 20},
                              MedianCase{{5, 5, 9, 9}, 5}, MedianCase{{40, 30, 20, 10}, 20}}) {
    std::vector<FrameBoundsPlan> frames;
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      frames.push_back(measured(i, {c.xs[i], 10, 1, 1}, 1, {c.xs[i], 10}));
    }
    auto result = plan(std::move(frames), bounds(MotionMode::stabilizeCenter));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->sharedTargetAnchor.x, c.target);
    // The first frame moves by the difference: from 20 to 10 in the first case, a translation of
    // -10.
    EXPECT_EQ(result->frames[0].translation.x, c.target - c.xs[0]);
  }
}

// Cases come in pairs on either side of a limit. With a median of 100 pixels, counts of 30 and 400
// pass while 24 and 401 are flagged; an anchor 25 from the target passes and one 26 away does not.
// An edge is touched when the rectangle ends exactly at the source size, as 70 + 30 does at width
// 100.
TEST(BoundsPlan, RaisesEachWarningAtItsEdge) {
  struct WarningCase {
    const char* name;
    std::vector<FrameBoundsPlan> frames;
    // Warnings of the last frame.
    std::vector<BoundsWarningCode> warnings;
  };
  // Source 100 x 80: the anchor limit is 100 / 4 = 25.
  const WarningCase cases[] = {
      {"right edge", {measured(0, {70, 10, 30, 10}, 1, {84, 19})}, {W::touches_edge}},
      {"one before the right edge", {measured(0, {69, 10, 30, 10}, 1, {83, 19})}, {}},
      {"bottom edge", {measured(0, {10, 70, 10, 10}, 1, {14, 79})}, {W::touches_edge}},
      {"top edge", {measured(0, {10, 0, 10, 10}, 1, {14, 9})}, {W::touches_edge}},
      {"a quarter of the median is no outlier",
       {measured(0, {10, 10, 5, 5}, 100, {12, 14}), measured(1, {10, 10, 5, 5}, 100, {12, 14}),
        measured(2, {10, 10, 5, 5}, 30, {12, 14})},
       {}},
      {"below a quarter of the median",
       {measured(0, {10, 10, 5, 5}, 100, {12, 14}), measured(1, {10, 10, 5, 5}, 100, {12, 14}),
        measured(2, {10, 10, 5, 5}, 24, {12, 14})},
       {W::size_outlier}},
      {"four times the median is no outlier",
       {measured(0, {10, 10, 5, 5}, 100, {12, 14}), measured(1, {10, 10, 5, 5}, 100, {12, 14}),
        measured(2, {10, 10, 5, 5}, 400, {12, 14})},
       {}},
      {"above four times the median",
       {measured(0, {10, 10, 5, 5}, 100, {12, 14}), measured(1, {10, 10, 5, 5}, 100, {12, 14}),
        measured(2, {10, 10, 5, 5}, 401, {12, 14})},
       {W::size_outlier}},
      {"anchor 25 away",
       {measured(0, {10, 10, 5, 5}, 1, {12, 14}), measured(1, {35, 10, 5, 5}, 1, {37, 14})},
       {}},
      {"anchor 26 away",
       {measured(0, {10, 10, 5, 5}, 1, {12, 14}), measured(1, {36, 10, 5, 5}, 1, {38, 14})},
       {W::anchor_outlier}},
      {"anchor 26 away vertically",
       {measured(0, {10, 10, 5, 5}, 1, {12, 14}), measured(1, {10, 36, 5, 5}, 1, {12, 40})},
       {W::anchor_outlier}},
      // Entirely outside the other's box, with twice its 400 pixels above the union's 22 x 22.
      {"dominates the union",
       {measured(0, {0, 0, 2, 2}, 4, {0, 1}), measured(1, {2, 2, 20, 20}, 400, {11, 21})},
       {W::size_outlier, W::dominates_union}},
      // Half of its 20 x 20 lies inside the other's box: 2 x 200 is not above the union's 30 x 20.
      {"overlapping half",
       {measured(0, {10, 10, 20, 20}, 400, {19, 29}), measured(1, {20, 10, 20, 20}, 400, {29, 29})},
       {}},
      {"every code but clipping",
       {measured(0, {40, 40, 2, 2}, 4, {40, 41}), measured(1, {40, 40, 2, 2}, 4, {40, 41}),
        measured(2, {0, 0, 60, 60}, 3600, {29, 59})},
       {W::touches_edge, W::size_outlier, W::dominates_union}},
  };
  for (const WarningCase& c : cases) {
    auto result = plan(c.frames, bounds(MotionMode::stabilizeBottomCenter, true, 3));
    ASSERT_TRUE(result.has_value()) << c.name;
    // The frames before the last are there to set the median, the target and the union. Vectors
    // are compared in order, so warnings must also come in the listed sequence: edge, then size,
    // then dominance.
    EXPECT_EQ(result->frames.back().warnings, c.warnings) << c.name;
    for (const FrameBoundsPlan& frame : result->frames) EXPECT_FALSE(frame.wouldClip) << c.name;
  }
}

TEST(BoundsPlan, EmptyFramesTakeNoPartAndCarryOnlyTheirOwnWarning) {
  // Without the empty frames the median count is 100, so nothing is an outlier.
  auto result = plan({empty_frame(4), measured(5, {10, 10, 10, 10}, 100, {14, 19}), empty_frame(6),
                      measured(7, {12, 10, 10, 10}, 100, {16, 19}), empty_frame(8)},
                     bounds(MotionMode::stabilizeBottomCenter, true, 1));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->unionBounds, (IntRect{10, 10, 12, 10}));
  EXPECT_EQ(result->sharedTargetAnchor, (IntPoint{14, 19}));
  // Empty frames keep their places in the result: positions 0, 2 and 4 hold the indexes 4, 6 and
  // 8.
  for (std::size_t i : {0u, 2u, 4u}) EXPECT_EQ(result->frames[i], planned_empty(4 + i));
  EXPECT_TRUE(result->frames[1].warnings.empty());
  // The lower median of the anchor columns 14 and 16 is 14, so this frame moves 2 to the left.
  EXPECT_EQ(result->frames[3].translation, (IntPoint{-2, 0}));
}

TEST(BoundsPlan, AnEarlierPlanInTheMeasurementsIsReplaced) {
  auto first = plan(bottom_anchored_frames(), bounds(MotionMode::stabilizeBottomCenter, true, 2));
  ASSERT_TRUE(first.has_value());
  // The input now carries translations, transformed rectangles and warnings from the first plan.
  // They must be overwritten, not added to, or frame 2 would end up with its size warning twice.
  auto again = plan(first->frames, bounds(MotionMode::stabilizeBottomCenter, true, 2));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->frames, first->frames);

  auto preserved = plan(first->frames, bounds(MotionMode::preserveSourceMotion, true, 2));
  ASSERT_TRUE(preserved.has_value());
  // The first plan moved this frame by (-25, 5); preserving source motion has to reset that to
  // zero.
  EXPECT_EQ(preserved->frames[2].translation, (IntPoint{0, 0}));
  EXPECT_EQ(preserved->frames[2].warnings, std::vector{W::size_outlier});
}

TEST(BoundsPlan, MeasuredFramesOfEveryModePlanWithoutClipping) {
  const std::uint32_t width = 64, height = 48;
  const IntRect rects[] = {{0, 0, 10, 10}, {50, 30, 14, 18}, {20, 5, 3, 40}, {30, 30, 1, 1}};
  for (MotionMode mode :
       {MotionMode::preserveSourceMotion, MotionMode::stabilizeBottomCenter, MotionMode::stabilizeCenter}) {
    for (bool trim : {true, false}) {
      std::vector<FrameBoundsPlan> frames;
      for (std::size_t i = 0; i < std::size(rects); ++i) {
        // Measuring and planning get the same settings, since the anchor to measure depends on the
        // motion mode the planner then applies. The rectangles include two in opposite corners and
        // a single pixel.
        auto m = measure_frame_bounds(i, frame_with(width, height, rects[i]), bounds(mode, trim, 4));
        ASSERT_TRUE(m.has_value());
        frames.push_back(*m);
      }
      auto result = plan(std::move(frames), bounds(mode, trim, 4), width, height);
      ASSERT_TRUE(result.has_value());
      for (const FrameBoundsPlan& frame : result->frames) {
        EXPECT_FALSE(frame.wouldClip);
        const IntRect& t = *frame.transformedBounds;
        // With trim the padding of 4 separates content from the crop on all sides; without it,
        // content need only stay inside.
        EXPECT_GE(t.x, trim ? 4 : 0);
        EXPECT_GE(t.y, trim ? 4 : 0);
        // The 64-bit sum avoids mixing signed positions with unsigned sizes, which would turn a
        // negative value into a large one.
        EXPECT_LE(std::int64_t{t.x} + t.width, std::int64_t{result->sharedCrop.width} - (trim ? 4 : 0));
        EXPECT_LE(std::int64_t{t.y} + t.height, std::int64_t{result->sharedCrop.height} - (trim ? 4 : 0));
        // Transformed anchors are relative to the crop while the shared target is in source
        // coordinates, so the crop's origin is added back before comparing.
        if (mode != MotionMode::preserveSourceMotion) {
          // Every stabilised anchor lands on the target.
          EXPECT_EQ(frame.transformedAnchor->x + result->sharedCrop.x, result->sharedTargetAnchor.x);
          EXPECT_EQ(frame.transformedAnchor->y + result->sharedCrop.y, result->sharedTargetAnchor.y);
        }
      }
    }
  }
}

TEST(BoundsPlan, RefusesInTheOrderChecked) {
  // The lambda has the same name as the error namespace. A name followed by :: is looked up among
  // namespaces and types, so the call inside still reaches the namespace.
  const auto error = [](ErrorCode code, std::string_view message) {
    return error::new_app_error(code, message);
  };
  const AppError threshold = error(ErrorCode::invalid_bounds, "Alpha threshold must be between 1 and 255.");
  const AppError padding =
      error(ErrorCode::invalid_bounds, "Bounds padding cannot exceed 4096 source pixels.");
  const AppError no_frames =
      error(ErrorCode::analysis_failed, "Select at least one frame before analyzing bounds.");
  const AppError dimensions = error(ErrorCode::analysis_failed, "The source frame has invalid dimensions.");
  const AppError all_empty =
      error(ErrorCode::all_frames_empty, "Every selected frame is empty at the current alpha threshold.");
  const AppError range =
      error(ErrorCode::invalid_bounds, "The padded crop exceeds the supported coordinate range.");
  const AppError size = error(ErrorCode::invalid_bounds,
                              "The planned bounds transform exceeds Velloquin's allocation safety limit.");
  // One frame whose anchor defaults to (0, 0); in the modes used with it nothing moves, so the
  // rectangle alone decides which limit is met.
  const auto one = [](IntRect rect, IntPoint anchor = {0, 0}) {
    return std::vector{measured(0, rect, 1, anchor)};
  };
  // Preserving source motion leaves the padding as the one thing that widens the rectangle.
  const auto trim = [](std::uint32_t padding) {
    return bounds(MotionMode::preserveSourceMotion, true, padding);
  };
  const auto whole = bounds(MotionMode::preserveSourceMotion, false);

  struct RefusalCase {
    const char* name;
    std::vector<FrameBoundsPlan> frames;
    model::BoundsSettings settings;
    std::uint32_t width, height;
    AppError error;
  };
  // Earlier cases are often wrong in later ways too, which proves the order: the first has no
  // frames, a zero size and a padding of 9000, yet the threshold is answered. A right edge of
  // kMax32 - 5 + 5 still fits 32 bits and a padding of 1 takes it over. With the untrimmed crop
  // and no padding the same rectangle passes the range check and fails on size, being
  // 2,147,483,647 wide. For the area, 10,001 x 10,000 is 100,010,000 pixels.
  const RefusalCase cases[] = {
      {"threshold before everything",
       {},
       bounds(MotionMode::stabilizeCenter, true, 9000, 0),
       0,
       0,
       threshold},
      {"padding", {}, trim(4097), 0, 0, padding},
      {"no frames", {}, trim(0), 0, 0, no_frames},
      {"zero width", {empty_frame(0)}, trim(0), 0, 10, dimensions},
      {"zero height", one({0, 0, 1, 1}), trim(0), 10, 0, dimensions},
      {"all empty", {empty_frame(0), empty_frame(1)}, trim(0), 10, 10, all_empty},
      {"right edge beyond 32 bits", one({kMax32 - 5, 0, 5, 5}), trim(1), 10, 10, range},
      {"left edge beyond 32 bits", one({kMin32, 0, 5, 5}), trim(1), 10, 10, range},
      {"range before size", one({kMax32 - 5, 0, 5, 5}), whole, 10, 10, size},
      {"65,536 wide", one({0, 0, 65'536, 1}), trim(0), 10, 10, size},
      {"65,535 wide with padding", one({0, 0, 65'535, 1}), trim(1), 10, 10, size},
      {"beyond 100 million pixels", one({0, 0, 10'001, 10'000}), trim(0), 10, 10, size},
      {"union beyond 32 bits",
       {measured(0, {kMin32, 0, 1, 1}, 1, {kMin32, 0}),
        measured(1, {kMax32, 0, 0xFFFF'FFFFu, 1}, 1, {kMax32, 0})},
       trim(0),
       10,
       10,
       range},
      {"far corner", one({kMax32, kMax32, 0xFFFF'FFFFu, 0xFFFF'FFFFu}, {kMax32, kMax32}), whole, 10, 10,
       range},
      // The target sits on the lowest anchor, so the other frame moves by almost 2^32 columns.
      {"translation beyond 32 bits",
       {measured(0, {0, 0, 1, 1}, 1, {kMax32, 0}), measured(1, {0, 0, 1, 1}, 1, {kMin32, 0})},
       bounds(MotionMode::stabilizeCenter, true, 0),
       10,
       10,
       range},
  };
  for (const RefusalCase& c : cases) {
    auto result = plan_frame_bounds(1, 1, c.width, c.height, c.frames, c.settings);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().message;
  }
  // Exactly 100 million pixels is still accepted, so the limit itself is allowed.
  auto exactly = plan_frame_bounds(1, 1, 10, 10, one({0, 0, 10'000, 10'000}), trim(0));
  EXPECT_TRUE(exactly.has_value());
}

TEST(BoundsPlan, FindsTheFirstEntryOfAFrame) {
  // Index 3 occurs twice, and planning does not refuse it; the lookup then answers with the
  // earlier entry.
  auto result =
      plan({measured(3, {1, 1, 1, 1}, 1, {1, 1}), measured(3, {2, 2, 1, 1}, 1, {2, 2}), empty_frame(4)},
           bounds(MotionMode::stabilizeCenter));
  ASSERT_TRUE(result.has_value());
  // Comparing addresses shows that the lookup points into the result itself, so the pointer is
  // good only while that result lives and its frames stay in place.
  EXPECT_EQ(find_frame_plan(*result, 3), &result->frames[0]);
  EXPECT_EQ(find_frame_plan(*result, 4), &result->frames[2]);
  // An index that is not in the plan gives a null pointer, which callers have to check for.
  EXPECT_EQ(find_frame_plan(*result, 5), nullptr);
}

}  // namespace
}  // namespace velloquin::analysis
