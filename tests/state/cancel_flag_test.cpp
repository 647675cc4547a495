/*
 * Checks that copies of a cancel flag share one state, that a moved-from flag stays connected to
 * it, and that separately created flags do not affect each other.
 */
#include "state/cancel_flag.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace velloquin::state {
namespace {

TEST(CancelFlag, CopiesShareOneFlagAndMovesKeepIt) {
  CancelFlag job_side;
  CancelFlag registry_side = job_side;
  CancelFlag moved_into = std::move(job_side);
  EXPECT_FALSE(registry_side.is_cancelled());
  registry_side.cancel();
  EXPECT_TRUE(moved_into.is_cancelled());
  EXPECT_TRUE(job_side.is_cancelled());  // NOLINT(bugprone-use-after-move): moves are copies
  // A second cancel leaves the flag set; it does not toggle.
  registry_side.cancel();
  EXPECT_TRUE(moved_into.is_cancelled());
}

TEST(CancelFlag, PrivateFlagsAreIndependent) {
  CancelFlag first;
  CancelFlag second;
  first.cancel();
  EXPECT_FALSE(second.is_cancelled());
  EXPECT_FALSE(first.shares_flag_with(second));
}

}  // namespace
}  // namespace velloquin::state
