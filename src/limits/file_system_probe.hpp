#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "error/io_error.hpp"

// The two file-system questions the source check asks, kept in one place so that they can move to the
// platform layer without touching the check itself.
namespace velloquin::limits::detail {

struct FileStatus {
  bool regular_file = false;
  std::uint64_t size = 0;
};

// The resolved, absolute form of an existing path, every link followed. The text must not hold a NUL.
std::expected<std::filesystem::path, error::IoError> canonical_path(const std::string& path);

// What the path names, links followed.
std::expected<FileStatus, error::IoError> file_status(const std::filesystem::path& path);

}  // namespace velloquin::limits::detail
