#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/file_metadata.hpp"
#include "platform/io_result.hpp"
#include "platform/open_file.hpp"

// Whole-file reads of documents that a user names: a project, a batch, the recent list.
// Such a path can name a FIFO or a device as easily as a file, and reading one of those
// would wait for ever or never end, so only regular files are read, and never more than
// the caller can hold.
namespace velloquin::platform {

// open_file, then anything but a regular file is refused: a folder with EISDIR, anything
// else with the message "The path does not name a regular file.".
IoResult<OpenedFile> open_regular_file(const std::filesystem::path& path, Links links);

// Reads from an open file to its end, but at most limit + 1 bytes, so that a caller can
// tell a file over its limit from one at it. `size_hint` (a size from the file's metadata)
// sets the first capacity, never beyond limit + 1.
IoResult<std::string> read_at_most(const FileDescriptor& file, std::size_t limit, std::size_t size_hint);

// Hands the file's bytes, from the current position to the end, to `sink` in chunks of
// a few dozen kilobytes, so that a whole file is never held at once.
IoStatus read_in_chunks(const FileDescriptor& file, const std::function<void(std::string_view)>& sink);

// open_regular_file, then read_at_most with the size the descriptor reports.
IoResult<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit, Links links);

}  // namespace velloquin::platform
