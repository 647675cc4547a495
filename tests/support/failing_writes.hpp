#pragma once

// Test support: the stand-in of stop_at_call.c preloaded into the automation host, so that writes into
// files of given names fail part way with a given errno (a full volume, a quota reached, a failing
// device), wherever those files lie.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace velloquin::commands::testing {

inline std::string stop_at_call_library() {
  const char* dir = std::getenv("VELLOQUIN_BIN_DIR");
  return std::string(dir != nullptr ? dir : VELLOQUIN_TEST_BIN_DIR) + "/velloquin_stop_at_call.so";
}

// The environment entries that preload the stand-in; it comes before the sanitizer's runtime in the
// library list, on purpose.
inline std::vector<std::string> preload_stand_in() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" + stop_at_call_library(),
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
}

// Every write that would take a file named `name` past `bytes` fails with `error`.
struct FailingWrite {
  std::string name;
  int error = 0;
  std::uint64_t bytes = 0;
};

inline std::vector<std::string> failing_writes_environment(const std::vector<FailingWrite>& writes) {
  std::vector<std::string> environment = preload_stand_in();
  std::string rules;
  for (const FailingWrite& w : writes) {
    rules +=
        (rules.empty() ? "" : ":") + w.name + "=" + std::to_string(w.error) + "@" + std::to_string(w.bytes);
  }
  environment.push_back("VELLOQUIN_FAIL_WRITES=" + rules);
  return environment;
}

}  // namespace velloquin::commands::testing
