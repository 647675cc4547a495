/*
 * Flushes a file or folder named by its path to the disk, through a descriptor opened just for
 * that.
 */
#include "platform/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

IoStatus open_and_sync(const std::filesystem::path& path, int extra_flags) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor fd(::open(*native, O_RDONLY | O_CLOEXEC | extra_flags));
  if (!fd.valid()) return io_fail_last();
  // fsync accepts a read-only descriptor, which is what lets folders be flushed, as they cannot be
  // opened for writing.
  if (::fsync(fd.get()) != 0) return io_fail_last();
  return {};
}

}  // namespace

IoStatus sync_file(const std::filesystem::path& path) {
  return open_and_sync(path, 0);
}

IoStatus sync_directory(const std::filesystem::path& path) {
  return open_and_sync(path, O_DIRECTORY);
}

}  // namespace velloquin::platform
