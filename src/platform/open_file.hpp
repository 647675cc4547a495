#pragma once

#include <filesystem>

#include "platform/file_descriptor.hpp"
#include "platform/file_metadata.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Opens a file for reading without following a link in its last component and
// without waiting on a pipe or device (the descriptor is set back to blocking once
// open). The descriptor is not inherited by child processes.
IoResult<FileDescriptor> open_for_reading_no_follow(const std::filesystem::path& path);

// The kind and size of what an open descriptor refers to (fstat).
IoResult<FileStatus> descriptor_status(const FileDescriptor& file);

// The absolute path under which the system holds the file that the descriptor has
// open, with every link resolved: where the file really is, whatever path was used
// to open it.
IoResult<std::filesystem::path> descriptor_path(const FileDescriptor& file);

}  // namespace velloquin::platform
