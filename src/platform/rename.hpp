#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Renames `from` to `to` in one step unless an entry named `to` exists already, which is then left as it
// was (the failure reads "File exists"). Where the file system cannot rename so, a hard link to the new
// name followed by removing the old one does the same.
IoStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velloquin::platform
