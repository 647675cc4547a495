#pragma once

#include <filesystem>

#include "platform/file_descriptor.hpp"
#include "platform/file_status.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Whether a query that meets a symbolic link describes the link's target or the link itself.
enum class Links { follow, no_follow };

// stat (follow) or lstat (no_follow).
IoResult<FileStatus> file_status(const std::filesystem::path& path, Links links);

// fstat: what an open descriptor refers to now.
IoResult<FileStatus> descriptor_status(const FileDescriptor& file);

// Metadata that cannot be read counts as "no".
bool is_directory(const std::filesystem::path& path, Links links);
bool is_regular_file(const std::filesystem::path& path, Links links);

}  // namespace velloquin::platform
