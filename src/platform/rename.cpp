#include "platform/rename.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

// For file systems that do not know RENAME_NOREPLACE: the same test made just before a plain
// rename. Something created between the two can still be replaced; there is no better form there.
IoStatus rename_checked_first(const char* from, const char* to) {
  struct stat st {};
  if (::lstat(to, &st) == 0) return io_fail(error::IoError::from_errno(EEXIST));
  if (errno != ENOENT) return io_fail_last();
  if (::rename(from, to) != 0) return io_fail_last();
  return {};
}

}  // namespace

IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to, RenameTarget target) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  if (target == RenameTarget::replace_file) {
    if (::rename(*native_from, *native_to) != 0) return io_fail_last();
    return {};
  }
  if (::renameat2(AT_FDCWD, *native_from, AT_FDCWD, *native_to, RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS) return rename_checked_first(*native_from, *native_to);
  return io_fail_last();
}

}  // namespace velloquin::platform
