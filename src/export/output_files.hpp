#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "platform/directory_handle.hpp"

namespace velloquin::export_ {

// A target `name` in the open folder exists when anything is there, a dangling link included (the
// link is not followed); an entry that cannot be examined counts as absent. An existing target
// without `overwrite` is conflict "<folder>/<name> already exists. Confirm overwrite to continue.",
// no detail.
Status check_existing_target(const platform::DirectoryHandle& folder, const std::filesystem::path& name,
                             bool overwrite);

}  // namespace velloquin::export_
