/*
 * Reads files to their end through one retrying read, either into a string bounded by a limit or
 * piece by piece into a callback. The size known at opening serves only as a capacity hint: the
 * end is where a read returns nothing, so a file that grows or shrinks meanwhile is still read
 * correctly up to the limit.
 */
#include "platform/read_regular_file.hpp"

#include <cerrno>

#include <unistd.h>

#include <algorithm>
#include <array>


namespace velloquin::platform {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// read(2), retried when a signal interrupts it.
IoResult<std::size_t> read_retrying(const FileDescriptor& file, char* into, std::size_t length) {
  for (;;) {
    const ssize_t n = ::read(file.get(), into, length);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_fail_last();
  }
}

}  // namespace

IoResult<OpenedFile> open_regular_file(const std::filesystem::path& path, Links links) {
  auto opened = open_file(path, links);
  if (!opened) return io_fail(std::move(opened.error()));
  if (opened->status.kind == FileKind::directory) return io_fail(error::IoError::from_errno(EISDIR));
  if (opened->status.kind != FileKind::regular) {
    return io_fail(
        error::IoError::with_message(error::IoErrorKind::other, "The path does not name a regular file."));
  }
  return opened;
}

IoResult<std::string> read_at_most(const FileDescriptor& file, std::size_t limit, std::size_t size_hint) {
  // The largest size_t stands for no limit; adding one to it would wrap to 0 and nothing would be
  // read. A limit of 10 allows 11 bytes.
  const std::size_t most = limit == static_cast<std::size_t>(-1) ? limit : limit + 1;
  std::string bytes;
  // One byte past the size, so that reading up to the end needs no second allocation.
  bytes.reserve(std::min(size_hint, most - 1) + 1);
  while (bytes.size() < most) {
    const std::size_t before = bytes.size();
    const std::size_t want = std::min(kChunkBytes, most - before);
    bytes.resize(before + want);
    auto n = read_retrying(file, bytes.data() + before, want);
    if (!n) return io_fail(std::move(n.error()));
    // The string was grown before the read, so it is cut back to what arrived; otherwise a short
    // read would leave zero bytes inside.
    bytes.resize(before + *n);
    if (*n == 0) break;
  }
  return bytes;
}

IoStatus read_in_chunks(const FileDescriptor& file, const std::function<void(std::string_view)>& sink) {
  std::array<char, kChunkBytes> chunk;
  for (;;) {
    auto n = read_retrying(file, chunk.data(), chunk.size());
    if (!n) return io_fail(std::move(n.error()));
    if (*n == 0) return {};
    // The view points into the chunk that the next read overwrites, so a sink must copy whatever
    // it keeps.
    sink(std::string_view(chunk.data(), *n));
  }
}

IoResult<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit, Links links) {
  auto opened = open_regular_file(path, links);
  if (!opened) return io_fail(std::move(opened.error()));
  const std::uint64_t size = opened->status.size;
  return read_at_most(opened->file, limit, size > limit ? limit : static_cast<std::size_t>(size));
}

}  // namespace velloquin::platform
