#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_descriptor.hpp"
#include "platform/file_metadata.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// An open folder that work inside it is done relative to (openat, mkdirat, fstatat, unlinkat,
// renameat2): once opened, the folder meant is this one, even when it is moved, renamed or
// replaced by a link at its path while the work goes on. Names given to it are relative to the
// folder; the last component of a name is never followed when it is a link.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  DirectoryHandle(DirectoryHandle&&) noexcept = default;
  DirectoryHandle& operator=(DirectoryHandle&&) noexcept = default;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // A folder, not a link to one (ELOOP) nor anything else (ENOTDIR). The descriptor is not
  // inherited by child processes.
  static IoResult<DirectoryHandle> open(const std::filesystem::path& path);
  // A second handle on the same open folder, for a holder of its own.
  IoResult<DirectoryHandle> duplicate() const;
  // A folder inside this one, under the same rules; its path is this one's joined with `name`.
  IoResult<DirectoryHandle> open_directory(const std::filesystem::path& name) const;

  // One new folder; it must not exist (EEXIST).
  IoStatus create_directory(const std::filesystem::path& name) const;
  // What is at `name`, a link itself rather than what it points to.
  IoResult<FileStatus> status(const std::filesystem::path& name) const;
  // Every entry name of the folder, as the file system yields them.
  IoResult<std::vector<std::string>> list() const;
  // A regular file's bytes, at most limit + 1 of them (see read_at_most); anything else is refused.
  IoResult<std::string> read_file(const std::filesystem::path& name, std::size_t limit) const;
  // Flushes the folder's entries to the disk, which makes a rename or a new entry in it durable.
  IoStatus sync() const;

  // Whether the path it was opened by still leads to this very folder (links followed): false once
  // the folder has been moved away or something else has taken its place.
  bool still_at_path() const;

  // The path it was opened by: for texts, and never for the work itself.
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }

 private:
  DirectoryHandle(FileDescriptor fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  FileDescriptor fd_;
  std::filesystem::path path_;
};

}  // namespace velloquin::platform
