#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/clock.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

enum class FileKind { regular, directory, symlink, other };

// Whether a query that meets a symbolic link describes the link's target or the link itself.
enum class Links { follow, no_follow };

struct FileStatus {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  UnixTime last_write;
  // Together they name the file or folder itself, whatever path reached it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// stat (follow) or lstat (no_follow).
IoResult<FileStatus> file_status(const std::filesystem::path& path, Links links);

// fstat: what an open descriptor refers to now.
IoResult<FileStatus> descriptor_status(const FileDescriptor& file);

// Metadata that cannot be read counts as "no".
bool is_directory(const std::filesystem::path& path, Links links);
bool is_regular_file(const std::filesystem::path& path, Links links);

}  // namespace velloquin::platform
