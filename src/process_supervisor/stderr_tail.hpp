#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/threads/stop_signal.hpp"

namespace velloquin::process_supervisor {

inline constexpr std::size_t kStderrTailBytes = 65'536;

// The last kStderrTailBytes standard-error bytes of one run and the count of all of them. The
// standard-error reader adds to it while the run goes on; the loop reads it once, at the end.
class StderrTail {
 public:
  // Adds one chunk as it was read: the count first (saturating), then the bytes, the oldest ones
  // falling out once the tail is full.
  void append(std::string_view chunk);

  friend struct StderrSnapshot snapshot_stderr_tail(const StderrTail& tail);

 private:
  mutable std::mutex mutex_;
  // Grows up to kStderrTailBytes; once full, `oldest_` is where the oldest byte is.
  std::string ring_;
  std::size_t oldest_ = 0;
  std::uint64_t total_ = 0;
};

struct StderrSnapshot {
  // Oldest first.
  std::string bytes;
  std::uint64_t total = 0;
};

StderrSnapshot snapshot_stderr_tail(const StderrTail& tail);

// The standard-error reader: reads 4,096 bytes at a time into the tail until the pipe ends, a read
// fails (a failure ends it quietly; the tail keeps what it has) or `stop` is raised. The pipe closes
// with it.
void read_stderr_tail(platform::FileDescriptor pipe, StderrTail& tail, const platform::StopSignal& stop);

// The tail as text: printable ASCII, tab, line feed and carriage return stay, every other byte
// (0x7F and above included) becomes ".", and white space at both ends is removed.
std::string stderr_tail_to_string(std::string_view bytes);

}  // namespace velloquin::process_supervisor
