#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

struct WriteOptions {
  // Refuse to replace an existing file (O_EXCL) instead of truncating it.
  bool create_new = false;
  // Flush the data to the disk before closing.
  bool sync = false;
  // Add the bytes at the end of a file that exists (nothing is created or truncated).
  bool append = false;
};

// Writes all of `bytes` to `path`, creating the file or truncating it.
IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options = {});
IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options = {});

// Why write_file_at failed, and whether at the flush: the bytes were written but may not be on the disk.
struct WriteFailure {
  error::IoError error;
  bool flushing = false;
};

// The same for `name` inside an open folder; a link at `name` is never followed (ELOOP).
std::expected<void, WriteFailure> write_file_at(const DirectoryHandle& folder,
                                                const std::filesystem::path& name,
                                                std::span<const std::uint8_t> bytes,
                                                WriteOptions options = {});
std::expected<void, WriteFailure> write_file_at(const DirectoryHandle& folder,
                                                const std::filesystem::path& name, std::string_view bytes,
                                                WriteOptions options = {});

// Creates a new file for writing; anything already at the path, a link included, makes
// it fail (EEXIST). Not inherited by child processes.
IoResult<FileDescriptor> create_new_file(const std::filesystem::path& path);

}  // namespace velloquin::platform
