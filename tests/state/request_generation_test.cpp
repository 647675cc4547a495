#include "state/request_generation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace velloquin::state {
namespace {

TEST(RequestGeneration, StartsAtZeroAndOnlyGrows) {
  RequestGeneration generation;
  EXPECT_EQ(generation.current(), 0u);
  EXPECT_TRUE(generation.is_current(0));
  generation.raise(7);
  generation.raise(5);
  EXPECT_EQ(generation.current(), 7u);
  EXPECT_FALSE(generation.is_current(5));
  generation.raise(7);
  EXPECT_TRUE(generation.is_current(7));
  generation.raise(UINT64_MAX);
  generation.raise(0);
  EXPECT_EQ(generation.current(), UINT64_MAX);
}

// Interleaved raises from several threads end at the largest number, and an observer never
// sees the counter go back.
TEST(RequestGeneration, ConcurrentRaisesKeepTheMaximum) {
  constexpr int kThreads = 6;
  constexpr std::uint64_t kPerThread = 20000;
  RequestGeneration generation;
  std::atomic<bool> done{false};
  std::atomic<bool> went_back{false};
  std::thread observer([&] {
    std::uint64_t last = 0;
    while (!done.load()) {
      std::uint64_t now = generation.current();
      if (now < last) went_back.store(true);
      last = now;
    }
  });
  std::vector<std::thread> raisers;
  for (int t = 0; t < kThreads; ++t) {
    raisers.emplace_back([&generation, t] {
      // Each thread climbs and falls back, so raises below the current value are frequent.
      for (std::uint64_t i = 0; i < kPerThread; ++i) {
        std::uint64_t g = (i % 2 == 0) ? i * kThreads + static_cast<std::uint64_t>(t) : i / 2;
        generation.raise(g);
      }
    });
  }
  for (auto& raiser : raisers) raiser.join();
  done.store(true);
  observer.join();
  EXPECT_FALSE(went_back.load());
  EXPECT_EQ(generation.current(), (kPerThread - 2) * kThreads + (kThreads - 1));
}

}  // namespace
}  // namespace velloquin::state
