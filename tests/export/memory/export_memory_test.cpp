/*
 * Exercises export reservations and frame entry against a budget of 100, small enough that the
 * admitted totals can be checked exactly. A call that has to block runs on its own thread through
 * std::async, and the test goes on only once the budget reports the expected number of waiters. It
 * then cancels or releases something so that the call can end, joins it, and reads the totals.
 */
#include "export/memory/export_memory.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "support/budget_waiting.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::export_ {
namespace {

using namespace std::chrono_literals;
using pixel_memory::PixelMemoryBudget;

using velloquin::testing::waiting_for;

const auto never = [] { return false; };

TEST(ExportMemory, AWaitForTheBaseEndsWithTheExportsCancellation) {
  PixelMemoryBudget budget(100);
  // With 90 of 100 taken, the 50 asked for below would make 140, so the reservation has to wait.
  auto others = budget.try_reserve(90);
  state::CancelFlag cancel;
  auto waiting = std::async(std::launch::async, [&] { return ExportMemory::reserve(50, cancel, budget); });
  // Cancelling before the thread is in line would only test an early exit, not the waking of a
  // waiter.
  ASSERT_TRUE(waiting_for(budget, 1));
  cancel.cancel();
  auto memory = waiting.get();
  ASSERT_FALSE(memory);
  workspace::expect_error(memory.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
  EXPECT_EQ(budget.admitted(), 90u);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(ExportMemory, GrowsAtOnceWhenItFitsAndOtherwiseGivesEverythingBackBeforeWaiting) {
  PixelMemoryBudget budget(100);
  const state::CancelFlag cancel;
  auto memory = ExportMemory::reserve(30, cancel, budget);
  ASSERT_TRUE(memory);
  bool dropped = false;
  // Growing from 30 to 50 takes 20 of the free 70, so nothing has to be given back and the
  // callback must not run.
  ASSERT_TRUE(memory->resize(50, cancel, [&] { dropped = true; }));
  EXPECT_FALSE(dropped);
  EXPECT_EQ(budget.admitted(), 50u);
  ASSERT_TRUE(memory->resize(20, cancel, [&] { dropped = true; }));
  EXPECT_EQ(budget.admitted(), 20u);

  // Someone waits for 60 behind a holder of 70: growing to 30 would fit, but not without jumping the line,
  // so the export lets go of its 20 and waits behind them, until its 30 fit beside their 60.
  auto holder = budget.try_reserve(70);
  auto first = std::async(std::launch::async, [&] { return budget.reserve(60, never); });
  ASSERT_TRUE(waiting_for(budget, 1));
  auto grow =
      std::async(std::launch::async, [&] { return memory->resize(30, cancel, [&] { dropped = true; }); });
  ASSERT_TRUE(waiting_for(budget, 2));
  EXPECT_TRUE(dropped);
  // The export's 20 are gone while it waits, so only the holder's 70 count.
  EXPECT_EQ(budget.admitted(), 70u);
  // Freeing the 70 admits the 60 and then the 30 behind it, 90 in all; dropping the 60 leaves the
  // export's 30.
  holder.reset();
  auto got = first.get();
  EXPECT_TRUE(grow.get());
  EXPECT_EQ(budget.admitted(), 90u);
  got.reset();
  EXPECT_EQ(budget.admitted(), 30u);
}

TEST(FrameGate, FramesTakeTheSlotOrAReservationOfTheirOwnAndNeverWaitForOneThatCannotCome) {
  PixelMemoryBudget budget(100);
  const state::CancelFlag cancel;
  FrameGate gate(budget, cancel);
  // The optional lets the test end this pass, and so free the slot, with reset() further down.
  std::optional<Result<FrameGate::Pass>> in_slot(gate.enter(40));  // the base's slot: nothing is taken
  ASSERT_TRUE(*in_slot);
  EXPECT_EQ(budget.admitted(), 0u);
  auto own = gate.enter(40);
  ASSERT_TRUE(own);
  EXPECT_EQ(budget.admitted(), 40u);

  // The budget is full; a third frame waits in line, and takes the slot as soon as it is left.
  auto full = budget.try_reserve(60);
  auto third = std::async(std::launch::async, [&] { return gate.enter(40); });
  ASSERT_TRUE(waiting_for(budget, 1));
  in_slot.reset();
  auto entered = third.get();
  ASSERT_TRUE(entered);
  // Still 40 + 60: the third frame came in by the slot and reserved nothing.
  EXPECT_EQ(budget.admitted(), 100u);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(FrameGate, AFrameWaitingForMemorySeesTheCancellation) {
  PixelMemoryBudget budget(100);
  state::CancelFlag cancel;
  FrameGate gate(budget, cancel);
  auto in_slot = gate.enter(40);
  // With the slot held and the budget full, neither way in is open to the next frame.
  auto full = budget.try_reserve(100);
  auto waiting = std::async(std::launch::async, [&] { return gate.enter(40); });
  ASSERT_TRUE(waiting_for(budget, 1));
  cancel.cancel();
  auto entered = waiting.get();
  ASSERT_FALSE(entered);
  workspace::expect_error(entered.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
}

}  // namespace
}  // namespace velloquin::export_
