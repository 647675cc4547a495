#include "platform/copy_file.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_handle.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/native_path.hpp"
#include "platform/write_all.hpp"

namespace velloquin::platform {
namespace {

IoStatus copy_by_reading(int from, const FileDescriptor& to) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    if (got == 0) return {};
    // A write that takes nothing fails instead of being retried for ever.
    if (auto put = write_all(to, std::span(buffer.data(), static_cast<std::size_t>(got))); !put) return put;
  }
}

// copy_file_range lets the kernel copy without a trip through user space (or share the
// blocks); file systems that cannot do it for this pair fall back to reading and writing.
IoStatus copy_contents(int from, const FileDescriptor& to, std::uint64_t size) {
  std::uint64_t copied = 0;
  while (copied < size) {
    const ssize_t n = ::copy_file_range(from, nullptr, to.get(), nullptr, size - copied, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        return copy_by_reading(from, to);
      }
      return io_fail_last();
    }
    if (n == 0) break;  // the file shrank while being copied
    copied += static_cast<std::uint64_t>(n);
  }
  // Whatever was appended after the size was read comes along too.
  return copy_by_reading(from, to);
}

IoStatus copy_into(const char* from, int folder, const char* to) {
  FileDescriptor source(::open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source.valid()) return io_fail_last();
  struct stat st {};
  if (::fstat(source.get(), &st) != 0) return io_fail_last();
  if (!S_ISREG(st.st_mode)) return io_fail(error::IoError::from_errno(EINVAL));
  const int flags = ::fcntl(source.get(), F_GETFL);
  if (flags < 0 || ::fcntl(source.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return io_fail_last();

  FileDescriptor target(
      ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (!target.valid()) return io_fail_last();
  if (auto copied = copy_contents(source.get(), target, static_cast<std::uint64_t>(st.st_size)); !copied) {
    return copied;
  }
  if (::fsync(target.get()) != 0) return io_fail_last();
  if (::close(target.release()) != 0) return io_fail_last();
  return {};
}

}  // namespace

IoStatus copy_file_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  return copy_into(*native_from, AT_FDCWD, *native_to);
}

IoStatus copy_file_synced(const std::filesystem::path& from, const DirectoryHandle& folder,
                          const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  return copy_into(*native_from, folder.fd(), *native_to);
}

}  // namespace velloquin::platform
