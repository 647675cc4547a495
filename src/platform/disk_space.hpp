#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Bytes available to this user on the file system holding `path` (statvfs:
// f_bavail * f_frsize, saturating at the uint64 maximum).
IoResult<std::uint64_t> available_disk_space(const std::filesystem::path& path);

}  // namespace velloquin::platform
