#include "platform/write_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {

IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.create_new ? O_EXCL : O_TRUNC);
  FileDescriptor fd(::open(*native, flags, 0666));
  if (!fd.valid()) return io_fail_last();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    // A write that takes nothing would be retried for ever.
    if (n == 0) return io_fail(error::IoError::with_message(error::IoErrorKind::other, "failed to write whole buffer"));
    written += static_cast<std::size_t>(n);
  }
  if (options.sync && ::fsync(fd.get()) != 0) return io_fail_last();
  // A close that fails can mean the data never reached the file.
  if (::close(fd.release()) != 0) return io_fail_last();
  return {};
}

IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options) {
  return write_file(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      options);
}

}  // namespace velloquin::platform
