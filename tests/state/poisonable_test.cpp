/*
 * Checks that a guard destroyed by an exception leaves its Poisonable refusing later locks, while
 * a normal release leaves the value usable. A guard tests false when the lock was refused and
 * otherwise gives access to the value. The earlier cases end guards by scope or by a throw; the
 * last two use threads to check release and exclusion.
 */
#include "state/poisonable.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace velloquin::state {
namespace {

TEST(Poisonable, NormalReleaseKeepsTheValueUsable) {
  Poisonable<std::vector<int>> values;
  {
    auto guard = values.lock();
    ASSERT_TRUE(guard);
    guard->push_back(1);
  }
  auto guard = values.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard->size(), 1u);
  EXPECT_FALSE(values.is_poisoned());
}

TEST(Poisonable, ReleaseDuringUnwindingPoisonsForGood) {
  Poisonable<int> value(std::in_place, 5);
  try {
    auto guard = value.lock();
    *guard = 6;
    throw std::runtime_error("fault while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.is_poisoned());
  // Three tries show that a refused lock does not clear the poison.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(value.lock());
}

// A guard taken and released inside a destructor that runs during unwinding is not itself
// released by the unwinding, so it must not poison.
TEST(Poisonable, GuardTakenWhileUnwindingDoesNotPoison) {
  Poisonable<int> value;
  struct TouchesOnDestruction {
    Poisonable<int>& value;
    ~TouchesOnDestruction() {
      auto guard = value.lock();
      if (guard) *guard += 1;
    }
  };
  try {
    TouchesOnDestruction touch{value};
    throw std::runtime_error("unrelated fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_poisoned());
  auto guard = value.lock();
  ASSERT_TRUE(guard);
  // The 1 shows that the destructor was granted the lock, as it adds only through a usable guard.
  EXPECT_EQ(*guard, 1);
}

TEST(Poisonable, MovedGuardKeepsItsEntryCount) {
  Poisonable<int> value;
  try {
    auto first = value.lock();
    auto second = std::move(first);
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.is_poisoned());
}

TEST(Poisonable, PoisonedLockIsReleasedForOtherThreads) {
  Poisonable<int> value;
  value.poison_for_test();
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 100; ++j) {
        // The temporary guard ends with the condition; if a refused lock stayed held, the other
        // threads would block and the joins would hang.
        if (!value.lock()) refused.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused.load(), 400);
}

TEST(Poisonable, GuardsExcludeOneAnother) {
  Poisonable<long> counter;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 10000; ++j) {
        auto guard = counter.lock();
        // Read and write are separate steps: without exclusion two threads could both read 7 and
        // write 8, losing one of the 4 × 10000 increments.
        long seen = *guard;
        *guard = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock(), 40000);
}

}  // namespace
}  // namespace velloquin::state
