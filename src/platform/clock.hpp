#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace velloquin::platform {

// A wall-clock instant as seconds and nanoseconds since the Unix epoch, the form
// the system clock and file times come in. Nanoseconds are always below 10^9, so
// instants before 1970 have negative seconds and positive nanoseconds.
struct UnixTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend constexpr auto operator<=>(const UnixTime&, const UnixTime&) = default;
};

// The system clock, read once.
UnixTime system_now();

// Whole Unix milliseconds, rounded towards the past, saturating at the int64 range.
std::int64_t unix_millis(UnixTime time);

std::int64_t now_unix_millis();

// The instant on the standard system clock, saturating at its range.
std::chrono::sys_time<std::chrono::nanoseconds> to_sys_time(UnixTime time);

}  // namespace velloquin::platform
