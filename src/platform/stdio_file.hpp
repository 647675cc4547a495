#pragma once

#include <cstdio>
#include <memory>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

struct StdioCloser {
  void operator()(std::FILE* file) const;
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// A buffered reading stream over an open descriptor, which it takes over (fdopen): the stream closes it.
IoResult<StdioFile> adopt_for_buffered_reading(FileDescriptor&& file);

}  // namespace velloquin::platform
