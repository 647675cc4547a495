#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// The absolute form with every link, "." and ".." resolved (realpath). The path must exist.
IoResult<std::filesystem::path> canonicalize(const std::filesystem::path& path);

}  // namespace velloquin::platform
