#include "platform/file_writer.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoResult<FileWriter> FileWriter::create(const std::filesystem::path& path, bool create_new) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor fd(::open(*native, O_WRONLY | O_CREAT | O_CLOEXEC | (create_new ? O_EXCL : O_TRUNC), 0666));
  if (!fd.valid()) return io_fail_last();
  return FileWriter(std::move(fd));
}

IoStatus FileWriter::write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

IoStatus FileWriter::sync() {
  if (::fsync(fd_.get()) != 0) return io_fail_last();
  return {};
}

IoStatus FileWriter::close() {
  if (::close(fd_.release()) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
