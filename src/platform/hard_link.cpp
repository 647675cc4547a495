/*
 * Adds a second name to an existing file through linkat, with the new name given either as a path
 * or relative to an open folder. Both paths must convert before the call, so a refused one leaves
 * the disk untouched.
 */
#include "platform/hard_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/directory_handle.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {

IoStatus link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  if (::linkat(AT_FDCWD, *native_from, AT_FDCWD, *native_to, 0) != 0) return io_fail_last();
  return {};
}

IoStatus link_file(const std::filesystem::path& from, const DirectoryHandle& folder, const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  // Only a relative `to` starts at the folder; a relative `from` still starts at the working
  // directory.
  if (::linkat(AT_FDCWD, *native_from, folder.fd(), *native_to, 0) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
