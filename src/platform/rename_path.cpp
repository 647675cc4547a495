/*
 * Turns both paths into native strings and passes them to one switch that picks the system call
 * for the wanted RenameTarget. rename_path and rename_at share that switch and differ only in the
 * folder descriptors they give it: AT_FDCWD, or those of two open folders. A path that cannot be
 * converted ends the call before anything is moved.
 */
#include "platform/rename_path.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/directory_handle.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

// For file systems that do not know RENAME_NOREPLACE: the same test made just before a plain
// rename. Something created between the two can still be replaced; there is no better form there.
IoStatus rename_checked_first(int from_folder, const char* from, int to_folder, const char* to) {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW makes a dangling link count as an existing target; followed, it would give
  // ENOENT and the rename would replace the link.
  if (::fstatat(to_folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return io_fail(error::IoError::from_errno(EEXIST));
  // Only ENOENT shows that the name is free. After another error, such as EACCES, nothing is known
  // about the target, so no rename is tried.
  if (errno != ENOENT) return io_fail_last();
  if (::renameat(from_folder, from, to_folder, to) != 0) return io_fail_last();
  return {};
}

IoStatus rename_native(int from_folder, const char* from, int to_folder, const char* to, RenameTarget target) {
  switch (target) {
    case RenameTarget::replace_file:
      if (::renameat(from_folder, from, to_folder, to) != 0) return io_fail_last();
      return {};
    case RenameTarget::must_not_exist:
      if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return {};
      // EINVAL also comes from moving a folder into itself; the plain rename then fails with it
      // again. EEXIST is not retried.
      if (errno == EINVAL || errno == ENOSYS) return rename_checked_first(from_folder, from, to_folder, to);
      return io_fail_last();
    case RenameTarget::exchange:
      if (::renameat2(from_folder, from, to_folder, to, RENAME_EXCHANGE) == 0) return {};
      return io_fail_last();
  }
  // Reached only with a value outside the enumerators, since each case above returns.
  return io_fail(error::IoError::from_errno(EINVAL));
}

}  // namespace

IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to, RenameTarget target) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  return rename_native(AT_FDCWD, *native_from, AT_FDCWD, *native_to, target);
}

IoStatus rename_at(const DirectoryHandle& from_folder, const std::filesystem::path& from,
                   const DirectoryHandle& to_folder, const std::filesystem::path& to, RenameTarget target) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  // The kernel ignores the folder descriptor for an absolute name, so only relative names are tied
  // to the open folders.
  return rename_native(from_folder.fd(), *native_from, to_folder.fd(), *native_to, target);
}

bool exchange_refused(const error::IoError& failure) {
  return failure.os_code == EINVAL || failure.os_code == ENOSYS || failure.os_code == EOPNOTSUPP;
}

}  // namespace velloquin::platform
