#pragma once

// Test support: fault injection at the flush to disk. The test program defines fsync itself,
// so every flush the product makes (through the platform layer, as always) passes through
// here first; while a FsyncFaults lives, flushes are counted and those of the chosen kind
// fail with EIO without reaching the disk. With none alive, fsync is the system's own.

#include <filesystem>
#include <string>
#include <vector>

namespace velloquin::testing {

// Which flushes fail.
struct FsyncFailing {
  bool files = false;
  bool folders = false;
  // When not empty: of the files, only those of this name fail.
  std::string file_named;
};

class FsyncFaults {
 public:
  FsyncFaults() : FsyncFaults(FsyncFailing{}) {}
  explicit FsyncFaults(FsyncFailing failing);
  FsyncFaults(const FsyncFaults&) = delete;
  FsyncFaults& operator=(const FsyncFaults&) = delete;
  ~FsyncFaults();

  // The paths flushed so far, in order, as the system names the open files.
  std::vector<std::filesystem::path> synced_files() const;
  std::vector<std::filesystem::path> synced_folders() const;
};

}  // namespace velloquin::testing
