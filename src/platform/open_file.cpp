#include "platform/open_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

constexpr std::size_t kLongestPath = std::size_t{1} << 20;

}  // namespace

IoResult<FileDescriptor> open_for_reading_no_follow(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  FileDescriptor file(::open(*native, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return io_fail_last();
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return io_fail_last();
  return file;
}

IoResult<FileStatus> descriptor_status(const FileDescriptor& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return io_fail_last();
  FileKind kind = FileKind::other;
  if (S_ISREG(st.st_mode)) kind = FileKind::regular;
  if (S_ISDIR(st.st_mode)) kind = FileKind::directory;
  return FileStatus{
      kind,
      st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size),
      UnixTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)},
  };
}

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

IoResult<OpenedFile> open_checked_file(const std::filesystem::path& path) {
  auto file = open_for_reading_no_follow(path);
  if (!file) return io_fail(std::move(file.error()));
  auto status = descriptor_status(*file);
  if (!status) return io_fail(std::move(status.error()));
  auto location = descriptor_path(*file);
  if (!location) return io_fail(std::move(location.error()));
  return OpenedFile{std::move(*file), *status, std::move(*location)};
}

}  // namespace velloquin::platform
