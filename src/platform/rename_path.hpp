#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// What a rename may find at its target.
enum class RenameTarget {
  // A file at the target is replaced in one step (rename(2)), so a reader of the target sees the
  // old file or the new one, never neither; a folder at the target is not replaced by a file
  // (EISDIR). Beware: a folder renamed this way also silently replaces an empty folder at the target.
  replace_file,
  // Anything at the target, an empty folder or a dangling link included, makes the rename fail
  // with EEXIST (renameat2 with RENAME_NOREPLACE; where the file system lacks that, the same test
  // made just before a plain rename).
  must_not_exist,
  // Source and target, which must both exist, trade places in one step (RENAME_EXCHANGE): each
  // name holds one of the two entries at every instant. A file system that cannot exchange
  // refuses, and nothing moves (see exchange_refused).
  exchange,
};

// Moves `from` to `to` within one file system. Neither path's last component is followed when it
// is a link: the link itself moves.
IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to, RenameTarget target);

// The same with each name taken relative to an open folder, so that the folders meant are the
// ones opened, whatever was renamed or swapped in at their paths since.
IoStatus rename_at(const DirectoryHandle& from_folder, const std::filesystem::path& from,
                   const DirectoryHandle& to_folder, const std::filesystem::path& to, RenameTarget target);

// Whether a failed RenameTarget::exchange means only that the file system (or kernel) cannot
// exchange, so that nothing was moved and the entries can be moved another way.
bool exchange_refused(const error::IoError& failure);

}  // namespace velloquin::platform
