/*
 * Fills the buffer completely or reports an error: either source may deliver fewer bytes than
 * asked, so each loop continues behind what is already filled. An empty buffer succeeds without a
 * system call.
 */
#include "platform/random_bytes.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"

namespace velloquin::platform {
namespace {

IoStatus fill_from_urandom(std::span<std::uint8_t> out) {
  FileDescriptor fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return io_fail_last();
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    // A read of zero bytes makes no progress, so without this exit the loop would never end.
    if (n == 0) return io_fail(error::IoError::from_errno(EIO));
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

IoStatus fill_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS) return fill_from_urandom(out.subspan(filled));
      return io_fail_last();
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace velloquin::platform
