/*
 * Reads folder entries through a stream that DirectoryReader owns, and gathers them into a list on
 * top of it. list_directory opens a reader and calls next() until it yields an empty entry.
 */
#include "platform/directory_listing.hpp"

#include <cerrno>
#include <string_view>

#include <dirent.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoResult<DirectoryReader> DirectoryReader::open(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  DIR* stream = ::opendir(*native);
  if (stream == nullptr) return io_fail_last();
  return DirectoryReader(stream);
}

DirectoryReader::DirectoryReader(DirectoryReader&& other) noexcept : stream_(other.stream_) {
  // The source is left without a stream, so its destructor closes nothing. A moved-from reader
  // must not be read, because next() does not check for null.
  other.stream_ = nullptr;
}

DirectoryReader& DirectoryReader::operator=(DirectoryReader&& other) noexcept {
  // Without this check, a self-move would close the stream the reader goes on using.
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
    stream_ = other.stream_;
    other.stream_ = nullptr;
  }
  return *this;
}

DirectoryReader::~DirectoryReader() {
  if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
}

IoResult<std::optional<DirectoryEntry>> DirectoryReader::next() {
  for (;;) {
    // Cleared on every round, since a null from readdir means an error only if errno was set by
    // that call.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(stream_));
    if (entry == nullptr) {
      if (errno != 0) return io_fail_last();
      return std::optional<DirectoryEntry>();
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return std::optional<DirectoryEntry>(DirectoryEntry{std::string(name)});
  }
}

IoResult<std::vector<std::string>> list_directory(const std::filesystem::path& path) {
  auto reader = DirectoryReader::open(path);
  if (!reader) return io_fail(std::move(reader.error()));
  std::vector<std::string> names;
  for (;;) {
    auto entry = reader->next();
    // Two layers are unwrapped: a failed result drops the names gathered so far, while a
    // successful but empty one marks the end.
    if (!entry) return io_fail(std::move(entry.error()));
    if (!*entry) return names;
    names.push_back(std::move((*entry)->name));
  }
}

}  // namespace velloquin::platform
