#pragma once

#include <filesystem>

#include "platform/file_descriptor.hpp"
#include "platform/file_metadata.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// A file opened once, with what the system says about the file that was really opened. Whatever the
// caller reads afterwards comes from this descriptor, never from the path again.
struct OpenedFile {
  FileDescriptor file;
  // fstat of the descriptor: a caller that needs a regular file refuses any other kind here.
  FileStatus status;
  // Where the system holds the opened file, with every link resolved: a caller that checked where the
  // path led checks this again, since a link swapped into any folder of the path between the check and
  // the open is followed by the open.
  std::filesystem::path location;
};

// The one way a file is opened for reading. The open never waits on a FIFO or a device (the descriptor
// blocks again once open), never makes a terminal the controlling one, and with Links::no_follow does
// not follow a link in the last component (for a path that was checked or canonicalised before). The
// descriptor is not inherited by child processes.
IoResult<OpenedFile> open_file(const std::filesystem::path& path, Links links);

}  // namespace velloquin::platform
