/*
 * Reads the system's wall clock and converts seconds plus nanoseconds into single 64-bit counts
 * that stop at the range's ends instead of overflowing.
 */
#include "platform/clock.hpp"

#include <limits>

#include <time.h>

namespace velloquin::platform {
namespace {

// value * factor + extra, clamped to the int64 range; extra is never negative.
std::int64_t scaled_saturating(std::int64_t value, std::int64_t factor, std::int64_t extra) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Both bounds are tested by division before multiplying, since signed overflow is undefined.
  if (value > (kMax - extra) / factor) return kMax;
  if (value < kMin / factor) return kMin;
  return value * factor + extra;
}

}  // namespace

UnixTime system_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return UnixTime{static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

std::int64_t unix_millis(UnixTime time) {
  // The fraction adds forward even before 1970: -1 s with 500'000'000 ns gives -1000 + 500 = -500.
  return scaled_saturating(time.seconds, 1000, static_cast<std::int64_t>(time.nanoseconds / 1'000'000));
}

std::int64_t now_unix_millis() {
  return unix_millis(system_now());
}

std::chrono::sys_time<std::chrono::nanoseconds> to_sys_time(UnixTime time) {
  // 64-bit nanoseconds reach about 292 years either side of 1970; times beyond that clamp.
  const std::int64_t nanos = scaled_saturating(time.seconds, 1'000'000'000, time.nanoseconds);
  return std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(nanos));
}

}  // namespace velloquin::platform
