#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

// The timestamps of project and batch files: written in UTC with "Z", read in any
// RFC 3339 date-time form.
namespace velloquin::model::time {

// "2026-03-14T09:26:53Z", or with the nanoseconds after a point, trailing zeros
// removed ("2026-03-14T09:26:53.5897932Z"). Nothing for an instant whose UTC year
// lies outside 0 to 9999, which has no four-digit form.
std::optional<std::string> format_rfc3339_utc(platform::UnixTime instant);

// The instant an RFC 3339 date-time names, or nothing when the text is not one:
// full-date "T" full-time exactly as the grammar has it (four-digit year, two-digit
// fields in range, the day within its month, "T" or "t", an optional fraction of one
// or more digits, then "Z", "z" or a numeric offset "+hh:mm" / "-hh:mm"). Nothing
// before or after it. A leap second (":60") reads as the first instant of the next
// minute; digits of the fraction beyond nanoseconds are dropped.
std::optional<platform::UnixTime> parse_rfc3339(std::string_view text);

inline bool is_rfc3339_date_time(std::string_view text) {
  return parse_rfc3339(text).has_value();
}

}  // namespace velloquin::model::time
