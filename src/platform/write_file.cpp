#include "platform/write_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

IoResult<FileDescriptor> open_for_writing(const std::filesystem::path& path, int flags) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor fd(::open(*native, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (!fd.valid()) return io_fail_last();
  return fd;
}

}  // namespace

IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options) {
  auto fd = open_for_writing(path, options.create_new ? O_EXCL : O_TRUNC);
  if (!fd) return io_fail(std::move(fd.error()));
  if (auto written = write_all(*fd, bytes); !written) return written;
  if (options.sync && ::fsync(fd->get()) != 0) return io_fail_last();
  // A close that fails can mean the data never reached the file.
  if (::close(fd->release()) != 0) return io_fail_last();
  return {};
}

IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options) {
  return write_file(path, as_bytes(bytes), options);
}

IoResult<FileDescriptor> create_new_file(const std::filesystem::path& path) {
  return open_for_writing(path, O_EXCL | O_NOFOLLOW);
}

IoStatus write_all(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    // A write that takes nothing would be retried for ever.
    if (n == 0) {
      return io_fail(error::IoError::with_message(error::IoErrorKind::other, "failed to write whole buffer"));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

IoStatus write_all(const FileDescriptor& file, std::string_view bytes) {
  return write_all(file, as_bytes(bytes));
}

}  // namespace velloquin::platform
