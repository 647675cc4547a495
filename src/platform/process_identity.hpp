#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin::platform {

// What names one running process for as long as the machine runs, across pid reuse: the boot, the
// pid namespace, the pid and the time the pid's process started. A process that finds this written
// somewhere can tell whether its writer still runs.
struct ProcessIdentity {
  std::string boot;
  std::string pid_namespace;
  std::uint64_t pid = 0;
  std::uint64_t start_ticks = 0;

  // One line: "<boot> <pid namespace> <pid> <start ticks>".
  std::string text() const;
  static std::optional<ProcessIdentity> parse(std::string_view text);
};

// This process's identity; nothing where /proc cannot tell it.
std::optional<ProcessIdentity> current_process_identity();

enum class Liveness : std::uint8_t { running, gone, unknown };

// Whether the process named still runs. A process of another boot, or whose pid now belongs to a
// later process or to none, is gone; one that has ended but not yet been reaped is gone too (it runs
// no more code). One of another pid namespace cannot be looked at from here: unknown.
Liveness process_liveness(const ProcessIdentity& identity);

}  // namespace velloquin::platform
