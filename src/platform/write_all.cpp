/*
 * Loops over write(2) until the whole buffer is taken; the text overload views its characters as
 * bytes and shares that loop. An empty buffer succeeds without a call.
 */
#include "platform/write_all.hpp"

#include <cerrno>

#include <unistd.h>

namespace velloquin::platform {

IoStatus write_all(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // Nothing was taken, so the same remainder is offered again.
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    // A write that takes nothing would be retried for ever.
    if (n == 0) {
      return io_fail(error::IoError::with_message(error::IoErrorKind::other, "failed to write whole buffer"));
    }
    // After a short write, the next one starts at the first byte not yet taken.
    written += static_cast<std::size_t>(n);
  }
  return {};
}

IoStatus write_all(const FileDescriptor& file, std::string_view bytes) {
  return write_all(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace velloquin::platform
