#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// Removes what `path` names: a folder with everything inside it, or a single file.
// Links are never followed: a link, at the top or anywhere inside, is removed itself
// and what it points to is left alone. The first failure stops the removal; what was
// removed before it stays removed.
IoStatus remove_tree(const std::filesystem::path& path);

// The same for `name` inside an open folder: everything is removed relative to that folder,
// wherever it has been moved meanwhile.
IoStatus remove_tree_at(const DirectoryHandle& folder, const std::filesystem::path& name);

// Removes the folder `name` inside an open folder only when it is empty (rmdir): a folder with anything in
// it is refused (ENOTEMPTY), and so is anything that is not a folder (ENOTDIR).
IoStatus remove_empty_directory_at(const DirectoryHandle& folder, const std::filesystem::path& name);

// Removes one file or link (unlink); a folder is refused.
IoStatus remove_file(const std::filesystem::path& path);

}  // namespace velloquin::platform
