/*
 * Creates one folder strictly, or a whole chain of them while accepting those that already exist.
 */
#include "platform/directories.hpp"

#include <cerrno>

#include <sys/stat.h>

#include "platform/file_metadata.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

// One mkdir that treats an existing folder as done.
IoStatus ensure_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  // Saved at once, because the is_directory query below makes system calls that can overwrite
  // errno.
  const int err = errno;
  if (err == EEXIST) {
    if (is_directory(path, Links::follow)) return {};
    return io_fail(error::IoError::from_errno(ENOTDIR));
  }
  return io_fail(error::IoError::from_errno(err));
}

}  // namespace

IoStatus create_directory(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  if (::mkdir(*native, 0777) != 0) return io_fail_last();
  return {};
}

IoStatus create_directories(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  if (path.empty()) return io_fail(error::IoError::from_errno(ENOENT));
  if (is_directory(path, Links::follow)) return {};
  std::filesystem::path prefix;
  // For "a/../b" the prefixes are "a", "a/.." and "a/../b"; only the first and last are made. A
  // trailing slash yields an empty part, which is skipped. A failure midway leaves the folders
  // already made in place.
  for (const auto& part : path) {
    if (part.empty()) continue;
    prefix /= part;
    if (part == "." || part == "..") continue;
    if (auto made = ensure_directory(prefix); !made) return made;
  }
  return {};
}

}  // namespace velloquin::platform
