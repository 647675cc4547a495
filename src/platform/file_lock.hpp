#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// An exclusive advisory lock on a whole file, held through an open file description of its own (an
// open file description lock, F_OFD_SETLK): it conflicts with every other such lock on the file, this
// process's own other descriptions included, and the system drops it when the description is closed,
// at the latest when the process ends, however it ends (a SIGKILL included), and whatever pid
// namespace the holder ran in. The descriptor is not inherited by child processes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the regular file `name` in `folder` for reading and writing (never through a link, never
  // waiting on a FIFO) and takes the lock without waiting. A file that is not a regular one is EINVAL.
  static IoResult<FileLock> try_lock_at(const DirectoryHandle& folder, const std::filesystem::path& name);

  // The locked file's bytes from its start, at most limit + 1 of them, read through the lock's own
  // descriptor: whatever the name names meanwhile, these are the locked file's.
  IoResult<std::string> read(std::size_t limit) const;

  bool held() const { return fd_.valid(); }

 private:
  explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

// Whether try_lock_at failed only because another open file description holds a lock on the file.
bool lock_held_elsewhere(const error::IoError& failure);
// Whether it failed because the file system cannot lock files at all.
bool locking_unsupported(const error::IoError& failure);

}  // namespace velloquin::platform
