/*
 * Opens a file for reading, then asks the descriptor itself for status and location, so both
 * describe the file that was opened. Any failing step closes the descriptor on return.
 */
#include "platform/open_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor_path.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {

IoResult<OpenedFile> open_file(const std::filesystem::path& path, Links links) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::no_follow) flags |= O_NOFOLLOW;
  FileDescriptor file(::open(*native, flags));
  if (!file.valid()) return io_fail_last();
  // The current flags are read first so that only O_NONBLOCK is dropped; left set, it could make
  // later reads fail with EAGAIN.
  const int status_flags = ::fcntl(file.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(file.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) return io_fail_last();
  auto status = descriptor_status(file);
  if (!status) return io_fail(std::move(status.error()));
  auto location = descriptor_path(file);
  if (!location) return io_fail(std::move(location.error()));
  return OpenedFile{std::move(file), *status, std::move(*location)};
}

}  // namespace velloquin::platform
