#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_result.hpp"

namespace velloquin::platform {

struct DirectoryEntry {
  std::string name;
};

// Reads a folder's entries one at a time in the order the file system yields them,
// without "." and "..". Entries may be removed while the folder is being read.
class DirectoryReader {
 public:
  static IoResult<DirectoryReader> open(const std::filesystem::path& path);

  DirectoryReader(DirectoryReader&& other) noexcept;
  DirectoryReader& operator=(DirectoryReader&& other) noexcept;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();

  // The next entry, nothing at the end, or the failure to read one.
  IoResult<std::optional<DirectoryEntry>> next();

 private:
  explicit DirectoryReader(void* stream) : stream_(stream) {}
  void* stream_ = nullptr;  // DIR*, kept opaque so that callers need no system header.
};

// Every entry name of a folder, in the order the file system yields them.
IoResult<std::vector<std::string>> list_directory(const std::filesystem::path& path);

}  // namespace velloquin::platform
