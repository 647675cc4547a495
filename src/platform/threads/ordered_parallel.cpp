/*
 * Turns requested limits into the thread count and window that run_in_order works with, filling in
 * defaults for zeros.
 */
#include "platform/threads/ordered_parallel.hpp"

#include <sched.h>

namespace velloquin::platform {

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // The affinity call fails when the kernel's mask does not fit in cpu_set_t; this count may
  // itself be 0, meaning unknown.
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 1;
}

std::size_t worker_count(ParallelLimits limits) {
  return limits.workers == 0 ? usable_cores() : limits.workers;
}

namespace ordered_parallel_detail {

Resolved resolve(ParallelLimits limits, std::size_t count) {
  std::size_t workers = worker_count(limits);
  std::size_t in_flight = limits.in_flight == 0 ? workers : limits.in_flight;
  // More threads than admitted items, or than items, would only wait.
  workers = std::min({workers, in_flight, count});
  // 8 workers, in_flight 3 and 100 items give 3 and 3. No items still gives 1 worker.
  return {std::max<std::size_t>(workers, 1), std::max<std::size_t>(in_flight, 1)};
}

}  // namespace ordered_parallel_detail
}  // namespace velloquin::platform
