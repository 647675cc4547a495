#pragma once

// Test support: whether a process that a test started, directly or not, has ended.

#include <chrono>
#include <string>
#include <thread>

#include "support/scratch_env.hpp"

namespace velloquin::testing {

// Gone, or a zombie waiting for a parent that does not reap it.
inline bool process_ended(int pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A killed process becomes a zombie a moment after the signal; this gives it a few seconds.
inline bool process_ends_soon(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (process_ended(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace velloquin::testing
