#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// Gives the file `from` a second name `to` (link(2); a link at `from` is not followed but named
// again itself): no data is written, and both names show the same file from then on. `to` must not
// exist (EEXIST), and both must lie on one file system (EXDEV otherwise).
IoStatus link_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with the new name `to` inside an open folder (a relative path beneath it).
IoStatus link_file(const std::filesystem::path& from, const DirectoryHandle& folder, const std::filesystem::path& to);

}  // namespace velloquin::platform
