#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

class DirectoryHandle;

// Copies the regular file `from` (a link to one is followed) to the new file `to`, which must
// not exist, with the same permission bits, and flushes the copy to the disk before closing it.
// The source is opened without waiting on a pipe or device; anything but a regular file is
// refused (EINVAL) rather than read. On failure a partly written copy is left for the caller
// to remove.
IoStatus copy_file_synced(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with the copy made at `to` inside an open folder (a relative path beneath it).
IoStatus copy_file_synced(const std::filesystem::path& from, const DirectoryHandle& folder,
                          const std::filesystem::path& to);

}  // namespace velloquin::platform
