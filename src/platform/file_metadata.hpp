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
  // When its status last changed: its content, its links, its name, its owner or its mode. No one can
  // set it back, so a file that was written, or moved away and back, never shows its earlier one.
  UnixTime last_change;
};

// The same file at a path, unchanged: the same file or folder (device and inode) of the same kind and
// size, last written and last changed at the same instants. Two looks that answer equal saw the same
// content, as far as the file system's clock can tell apart.
bool same_file_unchanged(const FileStatus& a, const FileStatus& b);

// stat (follow) or lstat (no_follow).
IoResult<FileStatus> file_status(const std::filesystem::path& path, Links links);

// fstat: what an open descriptor refers to now.
IoResult<FileStatus> descriptor_status(const FileDescriptor& file);

// Metadata that cannot be read counts as "no".
bool is_directory(const std::filesystem::path& path, Links links);
bool is_regular_file(const std::filesystem::path& path, Links links);

}  // namespace velloquin::platform
