#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"

namespace velloquin::limits {

// Checks a source media file chosen by the user and returns its canonical path: no NUL in the text, the path
// resolves, it names a regular file (links followed), and the file is at most kMaxSourceFileBytes.
Result<std::filesystem::path> validate_source_file(std::string_view path);

}  // namespace velloquin::limits
