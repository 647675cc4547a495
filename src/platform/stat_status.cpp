/*
 * Translates the result of a stat call into a FileStatus, reducing the mode to a file kind and
 * casting size, times and ids to fixed-width integers.
 */
#include "platform/stat_status.hpp"

namespace velloquin::platform {
namespace {

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  // Seen only when the stat call did not follow the link, as with lstat.
  if (S_ISLNK(mode)) return FileKind::symlink;
  return FileKind::other;
}

}  // namespace

FileStatus status_of_stat(const struct stat& st) {
  return FileStatus{
      kind_of_mode(st.st_mode),
      st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size),
      UnixTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)},
      static_cast<std::uint64_t>(st.st_dev),
      static_cast<std::uint64_t>(st.st_ino),
      UnixTime{static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::uint32_t>(st.st_ctim.tv_nsec)},
  };
}

}  // namespace velloquin::platform
