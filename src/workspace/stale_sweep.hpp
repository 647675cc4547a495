#pragma once

#include <compare>
#include <cstdint>

#include "error/app_error.hpp"
#include "platform/clock.hpp"

namespace velloquin::workspace {

// A length of time, compared on whole seconds first and then on nanoseconds.
struct Age {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend constexpr auto operator<=>(const Age&, const Age&) = default;
};

// Workspaces whose folder was last written this long ago are left over from earlier runs.
inline constexpr Age kStaleWorkspaceAge{86'400, 0};

// How long ago `last_write` was at `now`; a time in the future is age 0.
Age age_at(platform::UnixTime now, platform::UnixTime last_write);

// Removes every stale workspace of the root: an entry that is a folder and holds the marker
// as a regular file (both tests following links), whose own last-write time (the entry's,
// a link's own, not its target's) is at least `max_age` before `now`, one reading of the clock.
// The removal never follows a link: a link in the root is removed itself. The first
// failure ends the sweep and is answered; what was removed before it stays removed.
// Answers how many entries were removed.
Result<std::uint64_t> cleanup_stale_workspaces(Age max_age, platform::UnixTime now);

}  // namespace velloquin::workspace
