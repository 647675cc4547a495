#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::workspace {

// <local app data>/com.dorva.velloquin/workspaces, created with any missing parent on
// every call. The path is answered as built, not canonicalised.
Result<std::filesystem::path> workspace_root();

}  // namespace velloquin::workspace
