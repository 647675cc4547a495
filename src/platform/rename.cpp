#include "platform/rename.hpp"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  if (::renameat2(AT_FDCWD, *native_from, AT_FDCWD, *native_to, RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return io_fail_last();
  if (::link(*native_from, *native_to) != 0) return io_fail_last();
  // The new name is in place; an old name that stays behind is only a spare link to the same file.
  ::unlink(*native_from);
  return {};
}

}  // namespace velloquin::platform
