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

// A file opened once from a path that was checked beforehand, with what the system says about the file
// that was really opened.
struct OpenedFile {
  FileDescriptor file;
  // fstat of the descriptor: a caller that needs a regular file refuses any other kind here.
  FileStatus status;
  // Where the system holds the opened file (descriptor_path): a caller that checked where the path led
  // checks this again, since a link swapped into any folder of the path between the check and the open is
  // followed by the open.
  std::filesystem::path location;
};

// Opens a checked path once, with open_for_reading_no_follow, and reads its status and location from the
// descriptor. Whatever the caller reads afterwards must come from this descriptor, never from the path again.
IoResult<OpenedFile> open_checked_file(const std::filesystem::path& path);

}  // namespace velloquin::platform
