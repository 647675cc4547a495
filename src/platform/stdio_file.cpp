/*
 * Hands an open descriptor over to a stdio stream that closes it through StdioCloser.
 */
#include "platform/stdio_file.hpp"

#include <cerrno>

#include <stdio.h>

namespace velloquin::platform {

void StdioCloser::operator()(std::FILE* file) const {
  std::fclose(file);
}

IoResult<StdioFile> adopt_for_buffered_reading(FileDescriptor&& file) {
  std::FILE* stream = ::fdopen(file.get(), "rb");
  if (stream == nullptr) return io_fail_last();
  // Given up only after fdopen succeeded: until then `file` still owns the descriptor.
  file.release();
  return StdioFile(stream);
}

}  // namespace velloquin::platform
