/*
 * Opens files for writing, by path or inside an open folder, and sends data through the one
 * descriptor each writer owns. The factories return a writer only once the path has converted and
 * the open has succeeded. Call close() last, since it gives up the descriptor that write(),
 * start_flush() and sync() use.
 */
#include "platform/file_writer.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/directory_handle.hpp"
#include "platform/name_creation_lock.hpp"
#include "platform/native_path.hpp"
#include "platform/write_all.hpp"

namespace velloquin::platform {

IoResult<FileWriter> FileWriter::create(const std::filesystem::path& path, bool create_new) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor fd(::open(*native, O_WRONLY | O_CREAT | O_CLOEXEC | (create_new ? O_EXCL : O_TRUNC), 0666));
  if (!fd.valid()) return io_fail_last();
  return FileWriter(std::move(fd));
}

IoResult<FileWriter> FileWriter::create_at(const DirectoryHandle& folder, const std::filesystem::path& name,
                                           bool create_new) {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor fd;
  int error = 0;
  {
    const auto creating = lock_name_creation(folder.fd());
    fd = FileDescriptor(
        ::openat(folder.fd(), *native,
                 O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (create_new ? O_EXCL : O_TRUNC), 0666));
    // Copied before the lock is released at the end of this block, because unlocking may change
    // errno.
    error = errno;
  }
  if (!fd.valid()) return io_fail(error::IoError::from_errno(error));
  return FileWriter(std::move(fd));
}

IoResult<FileWriter> FileWriter::append_at(const DirectoryHandle& folder, const std::filesystem::path& name) {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  // Without O_CREAT a missing file fails with ENOENT, and O_NONBLOCK makes a FIFO with no reader
  // fail with ENXIO instead of waiting.
  FileDescriptor fd(
      ::openat(folder.fd(), *native, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return io_fail_last();
  return FileWriter(std::move(fd));
}

IoStatus FileWriter::write(std::span<const std::uint8_t> bytes) {
  return write_all(fd_, bytes);
}

void FileWriter::start_flush() {
  ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

IoStatus FileWriter::sync() {
  if (::fsync(fd_.get()) != 0) return io_fail_last();
  return {};
}

IoStatus FileWriter::close() {
  // release() empties fd_ first, so the destructor cannot close the same number again, even when
  // this close fails.
  if (::close(fd_.release()) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
