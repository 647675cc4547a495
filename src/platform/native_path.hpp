#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// The path as the C string the system calls take. A path holding a NUL byte is
// refused: the system would silently see only the part before it, which could
// name a different file than the one that was checked.
IoResult<const char*> native_path(const std::filesystem::path& path);

}  // namespace velloquin::platform
