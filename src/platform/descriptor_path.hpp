#pragma once

#include <filesystem>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Where the system holds the file or folder that `file` refers to, as it names it now (the descriptor's
// link under /proc/self/fd), every link resolved. What the system answers is given as it is: a file
// removed since it was opened is named with " (deleted)" after its last name, and one outside the
// process's root, or that is no file at all (a pipe, a socket), has no absolute name.
IoResult<std::filesystem::path> descriptor_path(const FileDescriptor& file);

}  // namespace velloquin::platform
