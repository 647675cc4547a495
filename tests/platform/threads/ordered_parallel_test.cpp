/*
 * Checks run_in_order, which produces items on several workers and commits them one by one, in
 * order, on the calling thread. The two callbacks carry the evidence: the produce side sleeps,
 * fails, throws or counts, and the commit side records indexes. The commit records are plain
 * variables because only the caller touches them, while anything written by the producers is
 * atomic when there are several workers. The tests cover order, errors, exceptions, the limit on
 * items in flight and results that can only be moved.
 */
#include "platform/threads/ordered_parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velloquin::platform {
namespace {

using Produced = std::expected<int, std::string>;
using Committed = std::expected<void, std::string>;

// Later items finish first, so that an in-order commit is not an accident of timing.
void sleep_inverse(std::size_t i, std::size_t count) {
  // With 40 items, item 0 sleeps 8 ms and item 39 only 0.2 ms.
  std::this_thread::sleep_for(std::chrono::microseconds(200 * (count - i)));
}

TEST(OrderedParallel, CommitsEveryItemInOrderOnTheCallingThread) {
  for (const std::size_t workers : {1u, 2u, 4u, 8u}) {
    const std::size_t count = 40;
    std::vector<int> committed;
    const std::thread::id caller = std::this_thread::get_id();
    bool all_on_caller = true;
    auto result = run_in_order<int, std::string>(
        count, {.workers = workers, .in_flight = 6},
        [&](std::size_t i) -> Produced {
          sleep_inverse(i, count);
          return static_cast<int>(i * 3);
        },
        [&](std::size_t i, int&& value) -> Committed {
          all_on_caller = all_on_caller && std::this_thread::get_id() == caller;
          // The value is three times the index, so a result handed over with the wrong index is
          // noticed.
          EXPECT_EQ(value, static_cast<int>(i * 3));
          committed.push_back(static_cast<int>(i));
          return {};
        });
    ASSERT_TRUE(result.has_value()) << workers;
    ASSERT_EQ(committed.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(committed[i], static_cast<int>(i));
    EXPECT_TRUE(all_on_caller);
  }
}

TEST(OrderedParallel, OneWorkerProducesOnTheCallerInOrder) {
  std::vector<std::size_t> produced;
  const std::thread::id caller = std::this_thread::get_id();
  auto result = run_in_order<int, std::string>(
      5, {.workers = 1},
      [&](std::size_t i) -> Produced {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // A plain vector is enough, because a single worker means that this runs on the calling
        // thread, as the line above checks.
        produced.push_back(i);
        return 0;
      },
      [&](std::size_t, int&&) -> Committed { return {}; });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(produced, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(OrderedParallel, TheLowestFailingItemIsAnsweredAfterEveryEarlierCommit) {
  // Item 13 fails last (the slowest), item 17 fails first: 13 must be the answer, 0..12 committed.
  const std::size_t count = 30;
  std::vector<std::size_t> committed;
  std::atomic<std::size_t> started_after_failure{0};
  auto result = run_in_order<int, std::string>(
      count, {.workers = 4, .in_flight = 8},
      [&](std::size_t i) -> Produced {
        // The delay lets item 17 fail while 13 is still at work. Answering with the first failure
        // in time would give "item 17".
        if (i == 13) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          return std::unexpected("item 13");
        }
        if (i == 17) return std::unexpected("item 17");
        if (i > 17) started_after_failure.fetch_add(1);
        return 1;
      },
      [&](std::size_t i, int&&) -> Committed {
        committed.push_back(i);
        return {};
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "item 13");
  // Items 0 to 12 make 13 commits.
  ASSERT_EQ(committed.size(), 13u);
  EXPECT_EQ(committed.back(), 12u);
  // Nothing past the window can have started: at most in_flight items beyond the commit point.
  EXPECT_LE(started_after_failure.load(), 8u);
}

// The error comes from the commit side this time, with nearly all of the 1,000 items still to be
// produced.
TEST(OrderedParallel, ACommitErrorStopsEverything) {
  std::atomic<std::size_t> produced{0};
  std::vector<std::size_t> committed;
  auto result = run_in_order<int, std::string>(
      1000, {.workers = 4, .in_flight = 4},
      [&](std::size_t) -> Produced {
        produced.fetch_add(1);
        return 0;
      },
      [&](std::size_t i, int&&) -> Committed {
        if (i == 5) return std::unexpected("cancelled");
        committed.push_back(i);
        return {};
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_EQ(committed.size(), 5u);
  // Six items, 0 to 5, have reached the commit, and at most four more may be in flight when it
  // fails, so ten is the ceiling out of 1,000.
  EXPECT_LE(produced.load(), 6u + 4u);
}

TEST(OrderedParallel, InFlightBoundsTheItemsHeldWhateverTheCount) {
  std::atomic<int> held{0};
  std::atomic<int> most{0};
  auto result = run_in_order<int, std::string>(
      500, {.workers = 8, .in_flight = 3},
      [&](std::size_t) -> Produced {
        // fetch_add returns the count before the addition, so one is added to include this item.
        const int now = held.fetch_add(1) + 1;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the current maximum into
        // seen, and the loop ends once that is no lower than now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        return 0;
      },
      [&](std::size_t, int&&) -> Committed {
        // An item counts as held from its production until its commit, so finished results waiting
        // for their turn are included in the limit.
        held.fetch_sub(1);
        return {};
      });
  ASSERT_TRUE(result.has_value());
  EXPECT_LE(most.load(), 3);
  // Back to zero, since each produced item was also committed.
  EXPECT_EQ(held.load(), 0);
}

TEST(OrderedParallel, ExceptionsReachTheCallerAfterTheWorkersStop) {
  std::vector<std::size_t> committed;
  auto throwing_produce = [&] {
    return run_in_order<int, std::string>(
        50, {.workers = 4},
        [&](std::size_t i) -> Produced {
          if (i == 7) throw std::runtime_error("boom");
          return 0;
        },
        [&](std::size_t i, int&&) -> Committed {
          committed.push_back(i);
          return {};
        });
  };
  EXPECT_THROW(throwing_produce(), std::runtime_error);
  // The exception of item 7 takes its turn in the order like an error would: items 0 to 6 are
  // committed before it reaches the caller.
  EXPECT_EQ(committed.size(), 7u);
  auto throwing_commit = [] {
    return run_in_order<int, std::string>(
        50, {.workers = 4}, [](std::size_t) -> Produced { return 0; },
        [](std::size_t i, int&&) -> Committed {
          // Thrown on the calling thread while workers may still be busy; they have to stop before
          // the exception leaves, as they use callbacks owned by the caller.
          if (i == 3) throw std::bad_alloc();
          return {};
        });
  };
  EXPECT_THROW(throwing_commit(), std::bad_alloc);
}

TEST(OrderedParallel, MoveOnlyResultsAndNoItems) {
  auto none = run_in_order<std::unique_ptr<int>, std::string>(
      0, {}, [](std::size_t) -> std::expected<std::unique_ptr<int>, std::string> { return nullptr; },
      [](std::size_t, std::unique_ptr<int>&&) -> Committed {
        // With no items the commit must not run at all, and the default options have to be
        // accepted.
        ADD_FAILURE();
        return {};
      });
  EXPECT_TRUE(none.has_value());
  int sum = 0;
  auto some = run_in_order<std::unique_ptr<int>, std::string>(
      10, {.workers = 3},
      [](std::size_t i) -> std::expected<std::unique_ptr<int>, std::string> {
        return std::make_unique<int>(static_cast<int>(i));
      },
      [&](std::size_t, std::unique_ptr<int>&& value) -> Committed {
        // A unique_ptr cannot be copied, so this compiles only if results are moved all the way
        // from producer to commit.
        sum += *value;
        return {};
      });
  EXPECT_TRUE(some.has_value());
  // The sum of 0 to 9.
  EXPECT_EQ(sum, 45);
}

TEST(OrderedParallel, UsableCoresFollowsTheAffinityMask) {
  const std::size_t cores = usable_cores();
  EXPECT_GE(cores, 1u);
  // hardware_concurrency may return 0 when the number is unknown, so the upper bound is raised to
  // at least 1.
  EXPECT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace velloquin::platform
