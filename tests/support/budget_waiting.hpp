#pragma once

#include <cstddef>

#include "pixel_memory/pixel_memory_budget.hpp"
#include "support/watchdog.hpp"

namespace velloquin::testing {

// Waits until `count` requests are waiting in `budget`, within the hang limit.
inline bool waiting_for(const pixel_memory::PixelMemoryBudget& budget, std::size_t count) {
  return framework::testing::eventually([&] { return budget.waiting() == count; });
}

}  // namespace velloquin::testing
