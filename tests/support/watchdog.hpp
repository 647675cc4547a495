#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace velloquin::framework::testing {

// A generous bound for work that must end; only a hang exceeds it.
inline constexpr std::chrono::seconds kHangLimit{60};

// Runs action on a thread of its own. If it has not ended within the limit the
// whole test program is ended, since a hung thread cannot be taken back.
inline void finish_or_abort(const char* what, std::function<void()> action) {
  std::packaged_task<void()> task(std::move(action));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kHangLimit) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s\n", what);
    std::abort();
  }
  runner.join();
  done.get();
}

// Waits for a future within the limit, else ends the test program.
template <class T>
T get_or_abort(const char* what, std::future<T>& future) {
  if (future.wait_for(kHangLimit) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s\n", what);
    std::abort();
  }
  return future.get();
}

// Polls a condition until it holds, within the limit.
inline bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + kHangLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velloquin::framework::testing
