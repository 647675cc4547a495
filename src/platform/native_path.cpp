/*
 * Lends out the path's own characters, so the pointer is valid only while the caller's path lives
 * unchanged.
 */
#include "platform/native_path.hpp"

#include <cerrno>

namespace velloquin::platform {

IoResult<const char*> native_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return io_fail(error::IoError{EINVAL, error::IoErrorKind::other, "path contains a NUL byte"});
  }
  return path.c_str();
}

}  // namespace velloquin::platform
