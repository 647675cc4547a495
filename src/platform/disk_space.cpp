/*
 * Reports the space an unprivileged user can still fill, as a byte count.
 */
#include "platform/disk_space.hpp"

#include <limits>

#include <sys/statvfs.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoResult<std::uint64_t> available_disk_space(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  struct statvfs info {};
  if (::statvfs(*native, &info) != 0) return io_fail_last();
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t block_size = info.f_frsize;
  // Dividing first avoids the overflow being tested for: with 4096-byte units, 2^52 blocks or more
  // saturate. The zero check prevents a division by zero.
  if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * block_size;
}

}  // namespace velloquin::platform
