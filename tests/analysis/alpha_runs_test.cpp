/*
 * Checks the scan that counts the alpha bytes at or above a threshold and finds the first and last
 * of them, and the copying of alpha out of RGBA pixels. Hand-worked runs come first, then random
 * ones judged by a plain byte-by-byte scan. Lengths and positions fall on both sides of multiples
 * of 16, where a scan working in groups passes to the next group or to the remainder.
 */
#include "analysis/alpha_runs.hpp"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::analysis {
namespace {

// A run that nothing reaches keeps the AlphaRun as constructed, so the two ends mean something
// only when count is above 0.
AlphaRun scanned_one_by_one(const std::vector<std::uint8_t>& alpha, std::uint8_t threshold) {
  AlphaRun run;
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    if (alpha[i] < threshold) continue;
    if (run.count == 0) run.first = i;
    run.last = i;
    ++run.count;
  }
  return run;
}

TEST(AlphaRuns, ScanFindsTheCountAndBothEndsInEveryLaneAndRemainder) {
  struct Case {
    const char* name;
    std::size_t length;
    std::vector<std::size_t> reaching;
    AlphaRun want;
  };
  const Case cases[] = {
      {"nothing reaches", 40, {}, {0, 0, 0}},
      {"first byte", 40, {0}, {1, 0, 0}},
      {"last byte of a group", 40, {15}, {1, 15, 15}},
      {"first of the second group", 40, {16}, {1, 16, 16}},
      {"the remainder alone", 40, {35, 39}, {2, 35, 39}},
      {"across groups and remainder", 40, {3, 17, 31, 32, 38}, {5, 3, 38}},
      {"shorter than a group", 5, {1, 4}, {2, 1, 4}},
      {"every byte", 48, {}, {48, 0, 47}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> alpha(c.length, 99);
    // The case in which all bytes reach lists none in reaching; its wanted count of 48, equal to
    // its length, marks it.
    if (c.want.count == c.length) alpha.assign(c.length, 100);
    for (std::size_t i : c.reaching) alpha[i] = 100;
    const AlphaRun run = scan_alpha_run(alpha.data(), alpha.size(), 100);
    EXPECT_EQ(run.count, c.want.count) << c.name;
    EXPECT_EQ(run.first, c.want.first) << c.name;
    EXPECT_EQ(run.last, c.want.last) << c.name;
  }
}

TEST(AlphaRuns, ScanAgreesWithAByteByByteScanOverRandomRuns) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(round % 300));
    // Mostly one side of the threshold, so that runs with few reaching bytes are common.
    const int density = byte(rng);
    for (std::uint8_t& a : alpha) a = static_cast<std::uint8_t>(byte(rng) < density ? byte(rng) : 0);
    // byte % 255 is 0 to 254, so the threshold is 1 to 255 and a zero byte never reaches it.
    const auto threshold = static_cast<std::uint8_t>(1 + byte(rng) % 255);
    const AlphaRun want = scanned_one_by_one(alpha, threshold);
    const AlphaRun got = scan_alpha_run(alpha.data(), alpha.size(), threshold);
    ASSERT_EQ(got.count, want.count) << "round " << round;
    ASSERT_EQ(got.first, want.first) << "round " << round;
    ASSERT_EQ(got.last, want.last) << "round " << round;
  }
}

TEST(AlphaRuns, ExtractTakesTheFourthByteOfEachPixel) {
  for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 64u}) {
    std::vector<std::uint8_t> rgba(count * 4);
    // 37 is odd, so no value repeats within 256 bytes, the longest buffer here; a byte from the
    // wrong channel or pixel cannot match.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> alpha(count, 0);
    extract_alpha(rgba.data(), alpha.data(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(alpha[i], rgba[4 * i + 3]) << count << " at " << i;
  }
}

}  // namespace
}  // namespace velloquin::analysis
