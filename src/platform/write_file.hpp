#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/io_result.hpp"

namespace velloquin::platform {

struct WriteOptions {
  // Refuse to replace an existing file (O_EXCL) instead of truncating it.
  bool create_new = false;
  // Flush the data to the disk before closing.
  bool sync = false;
};

// Writes all of `bytes` to `path`, creating the file or truncating it.
IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options = {});
IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options = {});

}  // namespace velloquin::platform
