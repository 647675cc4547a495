#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// A file written front to back in pieces: created or truncated when opened, flushed to the disk on
// request, closed once. Closing is part of writing: a close that fails can mean the data never reached
// the file, so close() reports it; the destructor closes quietly what was not closed.
class FileWriter {
 public:
  // `create_new` refuses an existing file (O_EXCL) instead of truncating it.
  static IoResult<FileWriter> create(const std::filesystem::path& path, bool create_new = false);
  // The same for `name` inside an open folder; a link at `name` is never followed (ELOOP).
  static IoResult<FileWriter> create_at(const DirectoryHandle& folder, const std::filesystem::path& name,
                                        bool create_new = false);
  // A file that exists inside an open folder, written at its end; a link at `name` is never followed.
  static IoResult<FileWriter> append_at(const DirectoryHandle& folder, const std::filesystem::path& name);

  IoStatus write(std::span<const std::uint8_t> bytes);
  // Starts writing what has been written so far to the disk and returns at once, so that a sync() made
  // later finds most of it there: flushing many files one after another is then a few writes of their
  // records instead of one wait for the disk each. Advice only; errors are answered by sync().
  void start_flush();
  // fsync.
  IoStatus sync();
  IoStatus close();

 private:
  explicit FileWriter(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

}  // namespace velloquin::platform
