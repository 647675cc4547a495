/*
 * Checks the object that ties together two generation counters, the bounds cache, the job registry
 * and the list of completed outputs. The tests cover its empty start, handles that stay usable
 * after the state is gone, and a poisoned part that leaves the others working.
 */
#include "state/basic_app_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velloquin::state {
namespace {

struct StubAnalysis {
  std::string summary;
  friend bool operator==(const StubAnalysis&, const StubAnalysis&) = default;
};

using TestAppState = BasicAppState<StubAnalysis>;

TEST(BasicAppState, StartsEmpty) {
  auto state = TestAppState::create();
  EXPECT_EQ(state->preview_generation()->current(), 0u);
  EXPECT_EQ(state->bounds_generation()->current(), 0u);
  // Compares the handles and not the numbers: if both named one counter, raising the bounds
  // generation would also move the preview's.
  EXPECT_NE(state->preview_generation(), state->bounds_generation());
  EXPECT_EQ(state->signal_job_cancel("any"), false);
  auto lookup = state->lookup_cached_bounds("any");
  ASSERT_TRUE(lookup);
  EXPECT_FALSE(lookup->has_value());
  auto recorded = state->completed_outputs()->snapshot();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->empty());
}

TEST(BasicAppState, HandlesOutliveTheStateAndSeeItsChanges) {
  auto state = TestAppState::create();
  auto flag = state->register_job("run-1");
  ASSERT_TRUE(flag);
  auto generation = state->bounds_generation();
  auto outputs = state->completed_outputs();
  EXPECT_EQ(state->signal_job_cancel("run-1"), true);
  generation->raise(4);
  EXPECT_TRUE(state->bounds_generation()->is_current(4));
  EXPECT_EQ(state->preview_generation()->current(), 0u);
  // Gives up the test's hold on the state, so the flag, the counter and the outputs must keep
  // alive what they refer to.
  state.reset();
  EXPECT_TRUE(flag->is_cancelled());
  EXPECT_EQ(generation->current(), 4u);
  EXPECT_TRUE(outputs->snapshot());
}

// The three locks are separate: poisoning one leaves the others working.
TEST(BasicAppState, EachLockIsPoisonedAlone) {
  auto state = TestAppState::create();
  state->bounds_cache().poison_for_test();
  EXPECT_FALSE(state->store_cached_bounds("k", StubAnalysis{"a"}));
  auto flag = state->register_job("job");
  ASSERT_TRUE(flag);
  state->job_registry().poison_for_test();
  EXPECT_FALSE(state->signal_job_cancel("job"));
  // Returns nothing to check; it only has to come back normally from a poisoned registry.
  state->unregister_job("job");
  EXPECT_TRUE(state->completed_outputs()->snapshot());
}

}  // namespace
}  // namespace velloquin::state
