#pragma once

#include <optional>
#include <span>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// A latch that one thread raises and others can wait on together with a descriptor, so that a
// thread blocked reading a pipe can be told to stop although the pipe never ends (a process we do
// not control may hold its other end).
class StopSignal {
 public:
  static IoResult<StopSignal> create();

  StopSignal(StopSignal&&) noexcept = default;
  StopSignal& operator=(StopSignal&&) noexcept = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Once raised it stays raised. Safe from any thread.
  void raise() const noexcept;

  const FileDescriptor& descriptor() const { return fd_; }

 private:
  explicit StopSignal(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

// read_some, except that it gives up, answering nothing, once `stop` is raised, even while the pipe
// still holds bytes.
IoResult<std::optional<std::size_t>> read_some_until_stopped(const FileDescriptor& fd, std::span<char> buffer,
                                                             const StopSignal& stop);

}  // namespace velloquin::platform
