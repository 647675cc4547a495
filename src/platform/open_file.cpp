#include "platform/open_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

constexpr std::size_t kLongestPath = std::size_t{1} << 20;

IoResult<std::filesystem::path> descriptor_path(const FileDescriptor& file) {
  const std::string link = "/proc/self/fd/" + std::to_string(file.get());
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return io_fail_last();
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (buffer.size() >= kLongestPath) return io_fail(error::IoError::from_errno(ENAMETOOLONG));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

IoResult<OpenedFile> open_file(const std::filesystem::path& path, Links links) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::no_follow) flags |= O_NOFOLLOW;
  FileDescriptor file(::open(*native, flags));
  if (!file.valid()) return io_fail_last();
  const int status_flags = ::fcntl(file.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(file.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) return io_fail_last();
  auto status = descriptor_status(file);
  if (!status) return io_fail(std::move(status.error()));
  auto location = descriptor_path(file);
  if (!location) return io_fail(std::move(location.error()));
  return OpenedFile{std::move(file), *status, std::move(*location)};
}

}  // namespace velloquin::platform
