#include "platform/threads/stop_signal.hpp"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/pipe_read.hpp"

namespace velloquin::platform {

IoResult<StopSignal> StopSignal::create() {
  FileDescriptor fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.valid()) return io_fail_last();
  return StopSignal(std::move(fd));
}

void StopSignal::raise() const noexcept {
  // The counter is never read, so it stays readable for every waiter from now on.
  const std::uint64_t one = 1;
  (void)!::write(fd_.get(), &one, sizeof one);
}

IoResult<std::optional<std::size_t>> read_some_until_stopped(const FileDescriptor& fd, std::span<char> buffer,
                                                             const StopSignal& stop) {
  for (;;) {
    pollfd fds[2] = {{fd.get(), POLLIN, 0}, {stop.descriptor().get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    // The stop wins over a pipe that is always readable because someone keeps writing.
    if (fds[1].revents != 0) return std::optional<std::size_t>();
    // Readable, ended or failed: the read tells which.
    if (fds[0].revents != 0) {
      auto n = read_some(fd, buffer);
      if (!n) return io_fail(std::move(n.error()));
      return std::optional<std::size_t>(*n);
    }
  }
}

}  // namespace velloquin::platform
