/*
 * Asks the kernel for the current name of an open descriptor, retrying with a larger buffer until
 * the answer is known to be whole.
 */
#include "platform/descriptor_path.hpp"

#include <cerrno>

#include <unistd.h>

#include <string>
#include <vector>

namespace velloquin::platform {
namespace {

constexpr std::size_t kLongestPath = std::size_t{1} << 20;

}  // namespace

IoResult<std::filesystem::path> descriptor_path(const FileDescriptor& file) {
  const std::string link = "/proc/self/fd/" + std::to_string(file.get());
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return io_fail_last();
    // readlink cuts a long name short without an error, so a result that exactly fills the buffer
    // may be incomplete.
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    // Doubling from 4096 reaches this limit after eight steps.
    if (buffer.size() >= kLongestPath) return io_fail(error::IoError::from_errno(ENAMETOOLONG));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace velloquin::platform
