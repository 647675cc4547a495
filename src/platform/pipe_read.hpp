#pragma once

#include <cstddef>
#include <span>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Reads what is there, up to the buffer's size, waiting until something is; 0 means the stream has
// ended. An interrupted read is retried.
IoResult<std::size_t> read_some(const FileDescriptor& fd, std::span<char> buffer);

}  // namespace velloquin::platform
