/*
 * Compares two status snapshots field by field; a difference in any one counts as a change.
 */
#include "platform/file_status.hpp"

namespace velloquin::platform {

bool same_file_unchanged(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode && a.kind == b.kind && a.size == b.size &&
         a.last_write == b.last_write && a.last_change == b.last_change;
}

}  // namespace velloquin::platform
