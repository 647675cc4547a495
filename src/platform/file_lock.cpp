/*
 * Takes an exclusive lock on an existing file and reads it through the descriptor that holds the
 * lock. Failures are folded into two error codes that the helpers at the end recognise, so those
 * helpers belong with errors from try_lock_at.
 */
#include "platform/file_lock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/directory_handle.hpp"
#include "platform/file_metadata.hpp"
#include "platform/native_path.hpp"
#include "platform/read_regular_file.hpp"

namespace velloquin::platform {

IoResult<FileLock> FileLock::try_lock_at(const DirectoryHandle& folder, const std::filesystem::path& name) {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  // A write lock needs a descriptor open for writing, hence O_RDWR although the class only reads.
  FileDescriptor fd(::openat(folder.fd(), *native, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return io_fail_last();
  auto status = descriptor_status(fd);
  if (!status) return io_fail(std::move(status.error()));
  if (status->kind != FileKind::regular) return io_fail(error::IoError::from_errno(EINVAL));
  // Zeroing matters: F_OFD_SETLK requires l_pid to be 0. A length of 0 covers everything from the
  // start on, including bytes appended later.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0) {
    const int err = errno;
    // One answer for each of the two things a caller tells apart; an open that failed keeps its own.
    if (err == EAGAIN || err == EACCES) return io_fail(error::IoError::from_errno(EAGAIN));
    if (err == EINVAL || err == EOPNOTSUPP || err == ENOSYS)
      return io_fail(error::IoError::from_errno(ENOLCK));
    return io_fail(error::IoError::from_errno(err));
  }
  return FileLock(std::move(fd));
}

IoResult<std::string> FileLock::read(std::size_t limit) const {
  // Reading moves the descriptor's offset, so without the rewind a second call would start where
  // the first stopped.
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return io_fail_last();
  return read_at_most(fd_, limit, 0);
}

bool lock_held_elsewhere(const error::IoError& failure) {
  return failure.os_code == EAGAIN;
}

bool locking_unsupported(const error::IoError& failure) {
  return failure.os_code == ENOLCK;
}

}  // namespace velloquin::platform
