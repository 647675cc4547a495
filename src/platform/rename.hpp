#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// What a rename may find at its target.
enum class RenameTarget {
  // A file at the target is replaced (rename(2)). Beware: a folder renamed this way also
  // silently replaces an empty folder at the target.
  replace_file,
  // Anything at the target, an empty folder or a dangling link included, makes the rename
  // fail with EEXIST (renameat2 with RENAME_NOREPLACE).
  must_not_exist,
};

// Moves `from` to `to` within one file system. Neither path's last component is followed
// when it is a link: the link itself moves.
IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to, RenameTarget target);

}  // namespace velloquin::platform
