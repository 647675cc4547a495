/*
 * Does file work relative to an open folder descriptor, so that a change to the folder's path does
 * not redirect it. Handles come from open, open_directory or duplicate, and each owns a descriptor
 * of its own. The other operations pass that descriptor to the *at system calls together with a
 * converted name. The stored path serves only to build the paths of subfolders and to check
 * whether the folder is still where it was opened.
 */
#include "platform/directory_handle.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.hpp"
#include "platform/open_file.hpp"
#include "platform/read_regular_file.hpp"
#include "platform/stat_status.hpp"

namespace velloquin::platform {
namespace {

// O_DIRECTORY and O_NOFOLLOW make the open itself refuse anything but a real folder, leaving no
// gap between a check and the use.
IoResult<FileDescriptor> open_folder(int parent, const char* name) {
  FileDescriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return io_fail_last();
  return fd;
}

}  // namespace

IoResult<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  auto fd = open_folder(AT_FDCWD, *native);
  if (!fd) return io_fail(std::move(fd.error()));
  return DirectoryHandle(std::move(*fd), path);
}

IoResult<DirectoryHandle> DirectoryHandle::duplicate() const {
  // The 3 keeps the copy off the standard stream numbers even when one of them is free.
  // Close-on-exec has to be asked for, since a plain dup would not carry it over.
  FileDescriptor fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 3));
  if (!fd.valid()) return io_fail_last();
  return DirectoryHandle(std::move(fd), path_);
}

IoResult<DirectoryHandle> DirectoryHandle::open_directory(const std::filesystem::path& name) const {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  auto fd = open_folder(fd_.get(), *native);
  if (!fd) return io_fail(std::move(fd.error()));
  return DirectoryHandle(std::move(*fd), path_ / name);
}

IoStatus DirectoryHandle::create_directory(const std::filesystem::path& name) const {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  if (::mkdirat(fd_.get(), *native, 0777) != 0) return io_fail_last();
  return {};
}

IoResult<FileStatus> DirectoryHandle::status(const std::filesystem::path& name) const {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  struct stat st {};
  if (::fstatat(fd_.get(), *native, &st, AT_SYMLINK_NOFOLLOW) != 0) return io_fail_last();
  return status_of_stat(st);
}

IoResult<std::vector<std::string>> DirectoryHandle::list() const {
  // A stream of its own, from the start: the handle's descriptor keeps no reading position.
  FileDescriptor own(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own.valid()) return io_fail_last();
  // On success the stream owns the descriptor, so `own` lets go of it just below; on failure `own`
  // still closes it.
  DIR* stream = ::fdopendir(own.get());
  if (stream == nullptr) return io_fail_last();
  (void)own.release();
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno untouched at the end.
    // Clearing it before each call is what tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Read before closedir, which may change errno.
  const int err = errno;
  ::closedir(stream);
  if (err != 0) return io_fail(error::IoError::from_errno(err));
  return names;
}

IoResult<std::string> DirectoryHandle::read_file(const std::filesystem::path& name, std::size_t limit) const {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; the kind is checked afterwards on the descriptor
  // itself.
  FileDescriptor file(::openat(fd_.get(), *native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!file.valid()) return io_fail_last();
  auto status = descriptor_status(file);
  if (!status) return io_fail(std::move(status.error()));
  if (status->kind != FileKind::regular) return io_fail(error::IoError::from_errno(EINVAL));
  // The minimum is taken in 64 bits before narrowing: a file of 10000 bytes with a limit of 4096
  // passes 4096.
  return read_at_most(file, limit, static_cast<std::size_t>(std::min<std::uint64_t>(status->size, limit)));
}

IoStatus DirectoryHandle::sync() const {
  if (::fsync(fd_.get()) != 0) return io_fail_last();
  return {};
}

// Compares device and inode, which together identify a folder whatever its name. A path that
// cannot be converted or queried also answers false.
bool DirectoryHandle::still_at_path() const {
  auto native = native_path(path_);
  if (!native) return false;
  struct stat at_path {};
  struct stat held {};
  if (::stat(*native, &at_path) != 0 || ::fstat(fd_.get(), &held) != 0) return false;
  return at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
}

}  // namespace velloquin::platform
