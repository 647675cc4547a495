/*
 * Checks the limits on a frame's sides and pixel count, and the size in bytes of its RGBA buffer.
 * The two limit functions are opposites only for frames that have at least one pixel.
 */
#include "limits/frame_size.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace velloquin::limits {
namespace {

TEST(FrameSize, SidesUpTo65535AndPixelsUpTo100Million) {
  struct Case {
    std::int64_t width, height;
    bool within;
  };
  // Both sides of 50,000 × 2,001 are allowed, but the product is 100,050,000, so the pixel limit
  // alone refuses it.
  const Case cases[] = {
      {1, 1, true},
      {65'535, 1, true},
      {1, 65'535, true},
      {65'536, 1, false},
      {1, 65'536, false},
      {10'000, 10'000, true},  // exactly 100,000,000 pixels
      {10'000, 10'001, false},
      {50'000, 2'000, true},
      {50'000, 2'001, false},
      {0, 1, false},
      {1, 0, false},
      {-1, 5, false},
      {std::numeric_limits<std::int64_t>::min(), 1, false},
      {4'294'967'295, 4'294'967'295, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_size_within_limits(c.width, c.height), c.within) << c.width << " x " << c.height;
    // With a side below 1 a frame is not within the limits, yet need not exceed them, so the two
    // answers are compared only from 1 up.
    if (c.width >= 1 && c.height >= 1) {
      EXPECT_EQ(frame_size_exceeds_limits(c.width, c.height), !c.within) << c.width << " x " << c.height;
    }
  }
  // An empty frame exceeds nothing; whether it is acceptable is the caller's rule.
  EXPECT_FALSE(frame_size_exceeds_limits(0, 0));
}

TEST(FrameSize, RgbaBufferIsFourBytesAPixelAndNeverWraps) {
  EXPECT_EQ(rgba_buffer_size(0, 7), 0u);
  EXPECT_EQ(rgba_buffer_size(3, 2), 24u);
  EXPECT_EQ(rgba_buffer_size(10'000, 10'000), 400'000'000u);
  // About 2^66 bytes, more than a 64-bit size can hold, so the result stays at the maximum.
  EXPECT_EQ(rgba_buffer_size(4'294'967'295, 4'294'967'295), std::numeric_limits<std::size_t>::max());
  // 2^31 x 2^31 x 4 is 2^64: wrapped, it would read as an empty buffer.
  EXPECT_EQ(rgba_buffer_size(2'147'483'648, 2'147'483'648), std::numeric_limits<std::size_t>::max());
}

}  // namespace
}  // namespace velloquin::limits
