/*
 * Checks the conversions from UnixTime, a count of seconds plus nanoseconds, to milliseconds and
 * to the standard clock's time point, and compares the current time with std::chrono. Values out
 * of range must stop at the nearest limit and not wrap.
 */
#include "platform/clock.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace velloquin::platform {
namespace {

TEST(Clock, MillisecondsRoundTowardsThePastAndSaturate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    UnixTime time;
    std::int64_t millis;
  };
  // Nanoseconds count forward from the second, even before the epoch: {-1, 999'999'999} is -1000 +
  // 999 = -1. With kMax / 1000 seconds the product still fits, and only the added 999 goes past
  // kMax.
  for (auto [time, millis] : {
           Case{{0, 0}, 0},
           Case{{1'700'000'000, 999'999'999}, 1'700'000'000'999},
           Case{{-1, 500'000'000}, -500},  // half a second before the epoch
           Case{{-1, 999'999'999}, -1},
           Case{{kMax / 1000, 999'999'999}, kMax},
           Case{{kMax, 0}, kMax},
           Case{{kMin, 0}, kMin},
       }) {
    EXPECT_EQ(unix_millis(time), millis) << time.seconds << "." << time.nanoseconds;
  }
}

TEST(Clock, NowAgreesWithTheStandardSystemClock) {
  const auto before =
      std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // Taken between two readings cut to the same millisecond precision, so it may equal either.
  const std::int64_t now = now_unix_millis();
  const auto after =
      std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  EXPECT_GE(now, before.time_since_epoch().count());
  EXPECT_LE(now, after.time_since_epoch().count());
  const UnixTime reading = system_now();
  EXPECT_LT(reading.nanoseconds, 1'000'000'000u);
}

TEST(Clock, SysTimeSaturatesBeyondItsRange) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(to_sys_time({1, 5}).time_since_epoch(), nanoseconds(1'000'000'005));
  EXPECT_EQ(to_sys_time({-1, 5}).time_since_epoch(), nanoseconds(-999'999'995));
  // Year 2446, a time that ext4 can store, is past the nanosecond clock's end.
  EXPECT_EQ(to_sys_time({15'000'000'000, 0}).time_since_epoch(), nanoseconds::max());
  // 15'000'000'000 seconds are 1.5e19 nanoseconds, while 64 signed bits end near 9.2e18.
  EXPECT_EQ(to_sys_time({-15'000'000'000, 0}).time_since_epoch(), nanoseconds::min());
}

}  // namespace
}  // namespace velloquin::platform
