/*
 * Hands a target to the desktop's opener as a detached process; revealing a path opens its parent
 * folder the same way. Success means only that the opener started, since its exit status is not
 * passed back.
 */
#include "platform/process/system_opener.hpp"

#include <cerrno>
#include <string>

#include "platform/canonical_path.hpp"
#include "platform/process/detached_launch.hpp"

namespace velloquin::platform {

IoStatus open_with_system_handler(std::string_view target) {
  const std::string arguments[] = {std::string(target)};
  IoStatus launched = launch_detached(kSystemOpenerProgram, arguments);
  // A bare "No such file or directory" would read as if the target were missing.
  if (!launched && launched.error().os_code == ENOENT)
    return io_fail(error::IoError::with_message(error::IoErrorKind::not_found, std::string(kOpenerMissingText)));
  return launched;
}

IoStatus reveal_in_file_manager(std::string_view path) {
  // Checked before resolving, since a system call would stop at the NUL and could resolve a
  // different file.
  if (path.find('\0') != std::string_view::npos) return io_fail(error::IoError::from_errno(EINVAL));
  auto canonical = canonicalize(std::filesystem::path(std::string(path)));
  if (!canonical) return io_fail(std::move(canonical.error()));
  // "/tmp/a.txt" opens "/tmp"; the root is its own parent, so "/" opens "/".
  const std::filesystem::path folder = canonical->has_parent_path() ? canonical->parent_path() : *canonical;
  return open_with_system_handler(folder.string());
}

}  // namespace velloquin::platform
