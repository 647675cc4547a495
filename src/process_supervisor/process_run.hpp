#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "error/io_error.hpp"

namespace velloquin::process_supervisor {

// How one supervised run waits.
struct ProcessRunOptions {
  // The longest one cycle of the loop waits for the next output line; it bounds how late a
  // cancellation, a time-out or the child's exit is noticed.
  std::chrono::milliseconds poll_interval{50};
  // The longest time allowed without progress reported by the line handler.
  std::chrono::milliseconds idle_timeout{120'000};
  // Once the child has exited, the longest the run waits for its output streams to end. The exit is
  // seen only once every process of the run has ended, so they end at once; this bounds the wait
  // all the same, since what is read must never hold the run.
  std::chrono::milliseconds exit_drain_limit{2'000};
};

// What every caller runs with: 50 ms and 120 s (and 2 s for the streams after the exit).
inline constexpr ProcessRunOptions kStandardRunOptions{};

// A run that reached the child's own exit.
struct ProcessCompletion {
  // The exit code; 0 is success. A child ended by a signal reports 128 plus the signal number.
  std::uint32_t status = 0;
  // The last (at most 65,536) standard-error bytes as text, see stderr_tail_to_string.
  std::string stderr_tail;
  // Every standard-error byte of the run, saturating.
  std::uint64_t stderr_total_bytes = 0;

  bool success() const { return status == 0; }
};

// A run that did not: the child was stopped, or the system failed us.
struct ProcessRunError {
  enum class Kind : std::uint8_t { Cancelled, TimedOut, Io };

  Kind kind = Kind::Io;
  // Set for Io.
  std::optional<error::IoError> io;

  static ProcessRunError cancelled() { return {Kind::Cancelled, std::nullopt}; }
  static ProcessRunError timed_out() { return {Kind::TimedOut, std::nullopt}; }
  static ProcessRunError io_error(error::IoError error) { return {Kind::Io, std::move(error)}; }

  // The carried error's text; empty for the other kinds.
  std::string io_text() const { return io ? io->display() : std::string(); }

  // "Cancelled", "TimedOut", or "Io(<the error's text>)".
  std::string diagnostic() const;
};

}  // namespace velloquin::process_supervisor
