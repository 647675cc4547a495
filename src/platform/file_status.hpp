#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace velloquin::platform {

enum class FileKind { regular, directory, symlink, other };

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

}  // namespace velloquin::platform
