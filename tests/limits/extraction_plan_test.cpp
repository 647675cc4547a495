/*
 * Checks how many frames an extraction request would produce, and which message refuses it. The
 * tests build requests through one helper, pass them to plan_extraction_frame_count and compare
 * either the count or the error. The accepted counts come first, then the refusals in their order,
 * then ranges so large that the count must saturate.
 */
#include "limits/extraction_plan.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Finite, so it passes the range check and the overflow happens later, in the product with the
// rate.
constexpr double kMax = std::numeric_limits<double>::max();

// Fills in the five values that decide the count. The job id and the paths are fixed, as the
// planner does not read them.
model::ExtractionRequest request(double start, double end, std::uint32_t every_nth,
                                 std::optional<double> target, double source_fps) {
  model::ExtractionRequest r;
  r.jobId = "job";
  r.sourcePath = "/videos/clip.mp4";
  r.workspacePath = "/workspaces/w";
  r.startSeconds = start;
  r.endSeconds = end;
  r.everyNth = every_nth;
  r.targetFps = target;
  r.sourceFps = source_fps;
  return r;
}

// The refusal for a count outside 1 to 10,000. It prints the count in full, which lets the tests
// tell a saturated count from a wrapped one.
std::string count_message(std::uint64_t count) {
  return "The extraction would create " + std::to_string(count) +
         " frames; choose a range between 1 and 10000 frames.";
}

// The rate is sourceFps / everyNth, or the target if that is lower, and the count is the length in
// seconds times the rate, rounded up. From 2.5 to 3.0 at 24 / 3 = 8 a second gives 4. One second
// at 29.97 gives 30, and 0.01 seconds at 30 is 0.3, which gives 1.
TEST(PlanExtraction, Counts) {
  struct Case {
    model::ExtractionRequest request;
    std::uint64_t count;
  };
  const Case cases[] = {
      {request(0, 10, 1, std::nullopt, 30), 300},
      {request(0, 10, 2, std::nullopt, 30), 150},
      {request(0, 10, 1, 12.0, 30), 120},
      // The target only lowers the rate: 20 is not below 30 / 2.
      {request(0, 10, 2, 20.0, 30), 150},
      {request(0, 10, 1, 240.0, 30), 300},
      // Rounded up, never down.
      {request(0, 0.01, 1, std::nullopt, 30), 1},
      {request(0, 1, 1, std::nullopt, 29.97), 30},
      {request(2.5, 3.0, 3, std::nullopt, 24), 4},
      {request(-0.0, 1, 1, std::nullopt, 10), 10},
      {request(0, 10'000, 1, std::nullopt, 1), 10'000},
  };
  for (const Case& c : cases) {
    auto count = plan_extraction_frame_count(c.request);
    // Stops the test on a refusal, as reading *count below needs a value.
    ASSERT_TRUE(count) << count.error().message;
    EXPECT_EQ(*count, c.count) << c.request.startSeconds << ".." << c.request.endSeconds;
  }
}

struct Refusal {
  const char* name;
  model::ExtractionRequest request;
  std::string message;
};

// The order is range, source rate, everyNth, target and, last, the count. Cases with several bad
// values prove it: "source fps 0" also has everyNth 0 and target -1, yet the source rate is
// reported.
TEST(PlanExtraction, RefusalsInTheirOrder) {
  // The two zero counts come from underflow: half of 4.9e-324, the smallest positive double,
  // rounds to 0, and 1e-300 × 1e-300 is far below it.
  const Refusal cases[] = {
      {"start equals end", request(5, 5, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      {"start after end", request(6, 5, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      {"negative start", request(-0.5, 5, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      {"NaN start", request(kNaN, 5, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      {"NaN end", request(0, kNaN, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      {"infinite end", request(0, kInf, 1, std::nullopt, 30), std::string(kExtractionRangeInvalidMessage)},
      // The range comes before every other check.
      {"range first", request(kInf, 1, 0, -1.0, kNaN), std::string(kExtractionRangeInvalidMessage)},
      {"source fps 0", request(0, 1, 0, -1.0, 0), std::string(kSourceFpsInvalidMessage)},
      {"source fps negative", request(0, 1, 1, std::nullopt, -30), std::string(kSourceFpsInvalidMessage)},
      {"source fps NaN", request(0, 1, 1, std::nullopt, kNaN), std::string(kSourceFpsInvalidMessage)},
      {"source fps infinite", request(0, 1, 1, std::nullopt, kInf), std::string(kSourceFpsInvalidMessage)},
      {"every nth 0", request(0, 1, 0, -1.0, 30), std::string(kEveryNthInvalidMessage)},
      {"target 0", request(0, 1, 1, 0.0, 30), std::string(kTargetFpsInvalidMessage)},
      {"target negative", request(0, 1, 1, -5.0, 30), std::string(kTargetFpsInvalidMessage)},
      {"target above 240", request(0, 1, 1, 240.0001, 30), std::string(kTargetFpsInvalidMessage)},
      {"target NaN", request(0, 1, 1, kNaN, 30), std::string(kTargetFpsInvalidMessage)},
      {"target infinite", request(0, 1, 1, kInf, 30), std::string(kTargetFpsInvalidMessage)},
      {"too many", request(0, 400, 1, std::nullopt, 30), count_message(12'000)},
      {"one too many", request(0, 10'001, 1, std::nullopt, 1), count_message(10'001)},
      // Any positive product rounds up to at least 1; only a product that underflows to 0 plans nothing.
      {"rate rounds to 0", request(0, 1, 2, std::nullopt, 4.9e-324), count_message(0)},
      {"product underflows", request(0, 1e-300, 1, std::nullopt, 1e-300), count_message(0)},
  };
  for (const Refusal& c : cases) {
    auto count = plan_extraction_frame_count(c.request);
    // The streamed text is evaluated only when the assertion fails, which is when a count exists
    // to be read.
    ASSERT_FALSE(count) << c.name << " gave " << *count;
    EXPECT_EQ(count.error().code, ErrorCode::invalid_input) << c.name;
    EXPECT_EQ(count.error().message, c.message) << c.name;
    EXPECT_FALSE(count.error().detail) << c.name;
  }
}

TEST(PlanExtraction, HugeRangesSaturateInsteadOfWrapping) {
  // 1e300 × 240 overflows to infinity; 1e18 × 100 is beyond 64 bits. Either must be refused with the
  // saturated count, never wrap into the accepted range.
  auto infinite = plan_extraction_frame_count(request(0, kMax, 1, std::nullopt, 240));
  ASSERT_FALSE(infinite);
  EXPECT_EQ(infinite.error().message, count_message(UINT64_MAX));

  // The product 1e20 is finite but above 2^64, about 1.8e19, so this reaches the conversion to an
  // integer without passing through infinity.
  auto beyond = plan_extraction_frame_count(request(0, 1e18, 1, std::nullopt, 100));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message, count_message(UINT64_MAX));

  // 2^64 + 5,000 as a float is 2^64 + 4,096; wrapped it would land at 4,096.
  auto wrap_bait = plan_extraction_frame_count(request(0, 18'446'744'073'709'556'616.0, 1, std::nullopt, 1));
  // 4,096 lies between 1 and 10,000, so a wrapped count would be accepted as an ordinary plan.
  ASSERT_FALSE(wrap_bait);
  EXPECT_EQ(wrap_bait.error().message, count_message(UINT64_MAX));

  // 1e12 is too big for 32 bits but fits in 64, so the message must show it exactly, not
  // saturated.
  auto large = plan_extraction_frame_count(request(0, 1e12, 1, std::nullopt, 1));
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().message, count_message(1'000'000'000'000));
}

TEST(PlanExtraction, ReadsOnlyTheFiveMembers) {
  model::ExtractionRequest r = request(0, 10, 1, std::nullopt, 30);
  r.jobId.clear();
  // The length is given because the text starts with a null byte, where a string built from the
  // bare literal would end.
  r.sourcePath = std::string("\0bad", 4);
  r.workspacePath.clear();
  auto count = plan_extraction_frame_count(r);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 300u);
}

}  // namespace
}  // namespace velloquin::limits
