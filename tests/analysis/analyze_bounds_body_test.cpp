/*
 * Runs the whole bounds analysis on PNG files written into a temporary workspace and checks the
 * plan or the error that comes back. The helpers draw a red rectangle on green, store it under the
 * workspace's frames directory and build a request that keys the green away, so the rectangle's
 * coordinates are the expected content bounds. Each request carries a generation, which the
 * analysis compares with a shared counter: equal means current, and a counter raised above it ends
 * the analysis as stale. The tests cover a full result, staleness at each check, the order of
 * refusals and many frames at once.
 */
#include "analysis/analyze_bounds_body.hpp"

#include <gtest/gtest.h>

#include "analysis/bounds_test_support.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::analysis {
namespace {

namespace fs = std::filesystem;
using image_decode::RgbaImage;
using model::BoundsAnalysisRequest;
using model::FrameInfo;
using namespace bounds_testing;

constexpr std::string_view kStale = "The bounds analysis was superseded by newer settings.";

// An opaque green frame with an opaque red rectangle: keyed green, only the rectangle is left.
RgbaImage sprite_frame(std::uint32_t width, std::uint32_t height, IntRect sprite) {
  RgbaImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Widening x and y keeps these comparisons signed; compared directly with an unsigned x, a
      // negative sprite.x would become a huge number. A rectangle of width 0 contains no pixel,
      // which is how the empty frame is drawn.
      const bool inside = std::int64_t{x} >= sprite.x && x < sprite.x + sprite.width &&
                          std::int64_t{y} >= sprite.y && y < sprite.y + sprite.height;
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = inside ? 220 : 0, p[1] = inside ? 30 : 255, p[2] = 0, p[3] = 255;
    }
  }
  return image;
}

// Gives each test a new workspace with a frames directory. Files written there pass the path
// check, while a file elsewhere in scratch_ is refused even if it is a good PNG.
class AnalyzeBoundsBodyTest : public workspace::WorkspaceTest {
 protected:
  void SetUp() override {
    workspace_ = new_workspace();
    fs::create_directories(workspace_ / "frames");
  }

  std::string write_frame(const std::string& name, const RgbaImage& image) {
    const fs::path path = workspace_ / "frames" / name;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
    // this one returns the path.
    EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
    return path.string();
  }

  // Takes the paths by value and moves from its own copy, so a caller can build several requests
  // from one vector. The default generation 1 is current against counter_at(1).
  BoundsAnalysisRequest request(std::vector<std::string> paths, std::uint64_t generation = 1) {
    BoundsAnalysisRequest r;
    r.generationId = generation;
    r.sourceRevision = 42;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      FrameInfo frame;
      // Starting at 10 keeps a frame's index apart from its position: the third path has index 12,
      // and a result that reported positions would show 2.
      frame.index = 10 + i;
      frame.path = std::move(paths[i]);
      frame.included = true;
      r.frames.push_back(std::move(frame));
    }
    r.processing = {
        .enabled = true, .target = {0, 255, 0}, .tolerance = 20, .edgeSoftness = 0, .spillSuppression = 0};
    // Shared trim with a padding of 1 pixel and an alpha threshold of 128, all of which the
    // expected crops depend on.
    r.bounds = bounds(MotionMode::stabilizeBottomCenter, true, 1, 128);
    return r;
  }

  // The counter is shared so that a test can keep hold of it and raise it from the callback while
  // the analysis is running.
  std::shared_ptr<state::RequestGeneration> counter_at(std::uint64_t value) {
    auto counter = std::make_shared<state::RequestGeneration>();
    counter->raise(value);
    return counter;
  }

  fs::path workspace_;
};

TEST_F(AnalyzeBoundsBodyTest, KeysMeasuresAndPlansTheIncludedFrames) {
  const std::string a = write_frame("a.png", sprite_frame(16, 12, {2, 3, 4, 5}));
  const std::string b = write_frame("b.png", sprite_frame(16, 12, {8, 4, 6, 6}));
  BoundsAnalysisRequest r = request({a, "not even read", b}, 7);
  // The path of this frame names no file, so the analysis succeeds only if excluded frames are
  // skipped before their paths are checked.
  r.frames[1].included = false;
  auto result = analyze_bounds_body(r, counter_at(7));
  ASSERT_TRUE(result.has_value()) << result.error().message;

  // Anchors (3, 7) and (10, 9): the target is (3, 7), so the second frame moves by (-7, -2).
  EXPECT_EQ(result->generationId, 7u);
  EXPECT_EQ(result->sourceRevision, 42u);
  EXPECT_EQ(result->algorithmVersion, 1u);
  EXPECT_EQ(result->sourceWidth, 16u);
  EXPECT_EQ(result->sourceHeight, 12u);
  EXPECT_FALSE(result->cacheHit);
  // The union is taken before anything moves: columns 2..6 and 8..14 with rows 3..8 and 4..10 give
  // 2..14 by 3..10, that is 12 x 7.
  EXPECT_EQ(result->unionBounds, (IntRect{2, 3, 12, 7}));
  EXPECT_EQ(result->sharedTargetAnchor, (IntPoint{3, 7}));
  // After the move the rectangles cover columns 2..6 and 1..7, rows 3..8 and 2..8. Their union
  // 1..7 by 2..8, padded by 1, is 0..8 by 1..9.
  EXPECT_EQ(result->sharedCrop, (IntRect{0, 1, 8, 8}));
  ASSERT_EQ(result->frames.size(), 2u);
  EXPECT_EQ(result->frames[0].frameIndex, 10u);
  EXPECT_EQ(result->frames[0].contentBounds, (IntRect{2, 3, 4, 5}));
  EXPECT_EQ(result->frames[0].qualifyingPixelCount, 20u);
  EXPECT_EQ(result->frames[1].frameIndex, 12u);
  EXPECT_EQ(result->frames[1].contentBounds, (IntRect{8, 4, 6, 6}));
  EXPECT_EQ(result->frames[1].translation, (IntPoint{-7, -2}));
  // Relative to the crop: moved to (1, 2), less the crop's origin (0, 1).
  EXPECT_EQ(result->frames[1].transformedBounds, (IntRect{1, 1, 6, 6}));

  // Unkeyed, the opaque background is all content, whatever bounds.enabled says.
  r.processing.enabled = false;
  r.bounds.enabled = false;
  auto unkeyed = analyze_bounds_body(r, counter_at(7));
  ASSERT_TRUE(unkeyed.has_value());
  EXPECT_EQ(unkeyed->frames[0].contentBounds, (IntRect{0, 0, 16, 12}));
  EXPECT_EQ(unkeyed->frames[0].warnings, std::vector{BoundsWarningCode::touches_edge});
}

TEST_F(AnalyzeBoundsBodyTest, EndsStaleAtEachCheck) {
  const std::string a = write_frame("a.png", sprite_frame(8, 8, {1, 1, 2, 2}));
  const std::string b = write_frame("b.png", sprite_frame(8, 8, {3, 3, 2, 2}));
  const AppError stale = error::new_app_error(ErrorCode::stale_analysis, kStale);

  // Overtaken before it starts, and with no counter at all.
  auto before = analyze_bounds_body(request({a, b}, 3), counter_at(4));
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), stale);
  // The generation is 0 here, so a missing counter read as zero would make the request look
  // current; it has to count as stale instead.
  EXPECT_EQ(analyze_bounds_body(request({a, b}, 0), nullptr).error(), stale);

  // Overtaken while it runs: before the second frame, and before planning.
  for (std::size_t overtaken_at : {1u, 2u}) {
    auto counter = counter_at(5);
    std::vector<std::size_t> seen;
    // The callback gets position 0 before the first frame, 1 before the second and 2 before
    // planning, and the generation is checked after it returns.
    auto result = analyze_bounds_body(request({a, b}, 5), counter, [&](std::size_t position) {
      seen.push_back(position);
      if (position == overtaken_at) counter->raise(6);
    });
    ASSERT_FALSE(result.has_value()) << overtaken_at;
    EXPECT_EQ(result.error(), stale);
    // No further call follows the one that raised the counter: positions 0 and 1 for the first
    // round, 0 to 2 for the second.
    EXPECT_EQ(seen.size(), overtaken_at + 1);
  }

  // A superseded analysis stops before a frame it would fail on.
  auto counter = counter_at(5);
  auto result =
      analyze_bounds_body(request({a, "/nowhere/at/all.png"}, 5), counter, [&](std::size_t position) {
        if (position == 1) counter->raise(6);
      });
  EXPECT_EQ(result.error(), stale);
}

TEST_F(AnalyzeBoundsBodyTest, RefusesWithTheErrorOfTheFirstFailingStep) {
  const std::string a = write_frame("a.png", sprite_frame(16, 12, {2, 3, 4, 5}));
  const std::string wider = write_frame("wider.png", sprite_frame(17, 12, {2, 3, 4, 5}));
  // With no red pixel the frame is green all over, and keying leaves nothing at the threshold.
  const std::string empty = write_frame("empty.png", sprite_frame(16, 12, {0, 0, 0, 0}));
  const std::string broken = (workspace_ / "frames" / "broken.png").string();
  // Placed inside the workspace so that it passes the path check and fails at decoding.
  velloquin::testing::write_text(broken, "not a png at all");
  const fs::path outside_path = scratch_.path() / "outside.png";
  // A good PNG of the common size, so its location is the one thing that can be refused.
  ASSERT_TRUE(image_encode::write_png_file(outside_path, sprite_frame(16, 12, {2, 3, 4, 5})).has_value());
  const std::string outside = outside_path.string();

  struct RefusalCase {
    const char* name;
    BoundsAnalysisRequest request;
    ErrorCode code;
    std::string message;
  };
  BoundsAnalysisRequest none = request({"/does/not/exist.png", a});
  // The first path does not exist, yet the expected answer is about the selection: having no
  // included frame is found before any path is looked at.
  for (FrameInfo& frame : none.frames) frame.included = false;
  BoundsAnalysisRequest seventh = request({a, broken});
  // Messages number frames from 1 by index, not by position: index 7 is reported as frame 8.
  seventh.frames[1].index = 7;
  BoundsAnalysisRequest last_index = request({broken});
  // One more than this index is 18446744073709551616, which 64 bits cannot hold, so the message
  // must not wrap round to frame 0.
  last_index.frames[0].index = std::numeric_limits<std::uint64_t>::max();
  BoundsAnalysisRequest zero_threshold = request({a});
  zero_threshold.bounds.alphaThreshold = 0;
  BoundsAnalysisRequest wide_padding = request({a});
  wide_padding.bounds.padding = 4097;

  // In the case of two sizes the wider frame stands before the broken one, so the size error wins
  // over the decoding error.
  const RefusalCase cases[] = {
      {"nothing included", none, ErrorCode::analysis_failed,
       "Select at least one frame before analyzing bounds."},
      {"outside the workspace", request({a, outside}), ErrorCode::unsafe_path, workspace::kFrameNotManaged},
      {"missing", request({(workspace_ / "frames" / "gone.png").string()}), ErrorCode::unsafe_path,
       workspace::kFrameNotVerified},
      {"undecodable", seventh, ErrorCode::analysis_failed,
       "Frame 8 could not be decoded for bounds analysis."},
      {"undecodable, last index", last_index, ErrorCode::analysis_failed,
       "Frame 18446744073709551616 could not be decoded for bounds analysis."},
      {"two sizes", request({a, wider, broken}), ErrorCode::invalid_bounds,
       "Selected frames must share one source coordinate space."},
      {"all empty", request({empty, empty}), ErrorCode::all_frames_empty,
       "Every selected frame is empty at the current alpha threshold."},
      {"threshold", zero_threshold, ErrorCode::invalid_bounds, "Alpha threshold must be between 1 and 255."},
      {"padding", wide_padding, ErrorCode::invalid_bounds,
       "Bounds padding cannot exceed 4096 source pixels."},
  };
  for (const RefusalCase& c : cases) {
    auto result = analyze_bounds_body(c.request, counter_at(1));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(error::error_code_text(result.error().code), error::error_code_text(c.code)) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
}

TEST_F(AnalyzeBoundsBodyTest, ManyFramesAnswerAsOneAfterAnotherWould) {
  // Worked on side by side, the frames still come back in selection order, and the first failing frame
  // in that order is the one answered, whichever failure is found first.
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    // The left edge cycles through 0 to 7, so neighbouring frames have different bounds and
    // results in the wrong order are noticed.
    paths.push_back(write_frame("f" + std::to_string(i) + ".png",
                                sprite_frame(16, 12, {static_cast<std::int32_t>(i % 8), 2, 4, 5})));
  }
  auto result = analyze_bounds_body(request(paths), counter_at(1));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->frames.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(result->frames[i].frameIndex, 10 + i);
    EXPECT_EQ(result->frames[i].contentBounds, (IntRect{static_cast<std::int32_t>(i % 8), 2, 4, 5})) << i;
  }

  const std::string broken = (workspace_ / "frames" / "broken.png").string();
  velloquin::testing::write_text(broken, "not a png at all");
  const std::string wider = write_frame("wider.png", sprite_frame(17, 12, {2, 3, 4, 5}));
  std::vector<std::string> failing = paths;
  failing[33] = wider;
  failing[38] = "/nowhere/at/all.png";
  // Position 25 has index 35 and is reported as frame 36. It comes before the other bad frames at
  // 30, 33 and 38, so its error is the answer.
  failing[25] = broken;
  failing[30] = broken;
  // Repeated because frames worked on side by side may fail in a different order from run to run.
  for (int run = 0; run < 5; ++run) {
    auto refused = analyze_bounds_body(request(failing), counter_at(1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Frame 36 could not be decoded for bounds analysis.");
  }
  // With both broken frames replaced, the wider one at 33 is the first failure, ahead of the bad
  // path at 38.
  failing[25] = paths[25];
  failing[30] = paths[30];
  EXPECT_EQ(analyze_bounds_body(request(failing), counter_at(1)).error().message,
            "Selected frames must share one source coordinate space.");
}

}  // namespace
}  // namespace velloquin::analysis
