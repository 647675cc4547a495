/*
 * Takes one timestamp between two clock readings and parses it back, so the check holds at
 * whatever time it runs; a text cut to whole seconds would fall before the first reading.
 */
#include "project/current_timestamp.hpp"

#include <gtest/gtest.h>

#include "model/time/rfc3339.hpp"
#include "platform/clock.hpp"

namespace velloquin::project {
namespace {

TEST(CurrentTimestamp, ReadsBackAsTheCurrentInstant) {
  const auto before = platform::system_now();
  const auto now = current_timestamp();
  const auto after = platform::system_now();
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->ends_with('Z'));
  const auto instant = model::time::parse_rfc3339(*now);
  ASSERT_TRUE(instant);
  EXPECT_LE(before, *instant);
  EXPECT_LE(*instant, after);
}

}  // namespace
}  // namespace velloquin::project
