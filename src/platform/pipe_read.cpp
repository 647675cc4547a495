/*
 * Repeats read(2) only on EINTR and may return fewer bytes than asked; an empty buffer can also
 * give 0.
 */
#include "platform/pipe_read.hpp"

#include <cerrno>

#include <unistd.h>

namespace velloquin::platform {

IoResult<std::size_t> read_some(const FileDescriptor& fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_fail_last();
  }
}

}  // namespace velloquin::platform
