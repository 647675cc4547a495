#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::workspace {

// A new, marked, empty workspace: <root>/<random version-4 UUID> holding the marker file.
// The path is answered as built, not canonicalised. Should the marker not be written,
// the new folder is removed again (as far as that goes) and the write's failure answered.
Result<std::filesystem::path> create_workspace();

}  // namespace velloquin::workspace
