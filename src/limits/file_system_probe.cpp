/*
 * Wraps realpath and stat so that a failure comes back as the system's error value.
 */
#include "limits/file_system_probe.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace velloquin::limits::detail {

std::expected<std::filesystem::path, error::IoError> canonical_path(const std::string& path) {
  errno = 0;
  // With a null buffer realpath allocates the result itself, so it must be released with free; the
  // returned path is a copy made before that.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(error::IoError::last_os_error());
  return std::filesystem::path(resolved.get());
}

std::expected<FileStatus, error::IoError> file_status(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(error::IoError::last_os_error());
  // A directory is a successful answer with regular_file false, not an error.
  return FileStatus{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace velloquin::limits::detail
