#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::workspace {

// Verifies that the path is an owned workspace, then removes the canonical folder with
// everything inside it, its marker last (marked_folder_removal.hpp). Links inside are removed
// themselves, never followed.
Status remove_workspace(const std::filesystem::path& workspace);

}  // namespace velloquin::workspace
