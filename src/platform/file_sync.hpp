#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Flushes a file's data and metadata to the disk (fsync).
IoStatus sync_file(const std::filesystem::path& path);

// Flushes a folder, which makes a rename or a new entry inside it durable.
IoStatus sync_directory(const std::filesystem::path& path);

}  // namespace velloquin::platform
