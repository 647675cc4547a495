#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"

namespace velloquin::export_ {

// A target exists when anything is at its path, a dangling link included (the link is not followed);
// an entry that cannot be examined counts as absent. An existing target without `overwrite` is conflict
// "<path> already exists. Confirm overwrite to continue.", no detail.
Status check_existing_target(const std::filesystem::path& path, bool overwrite);

// Flushes an existing file to the disk; a failure is export_failed with `message` and the system's text.
Status sync_file_to_disk(const std::filesystem::path& path, std::string_view message);

}  // namespace velloquin::export_
