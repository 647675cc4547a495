#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Moves `from` onto `to` in one step (rename): an existing file at `to` is replaced, so a
// reader of `to` sees the old file or the new one, never neither. Both must lie on one
// file system; a folder at `to` is not replaced by a file (EISDIR).
IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file or link (unlink); a folder is refused.
IoStatus remove_file(const std::filesystem::path& path);

}  // namespace velloquin::platform
