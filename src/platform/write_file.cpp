/*
 * Writes a whole buffer to a file named by a path, or by a name inside an open folder, in the
 * fixed order open, write, optional flush, close. The first step that fails ends the call with its
 * error. Nothing is rolled back: a failure after the open leaves the file there with whatever was
 * already written.
 */
#include "platform/write_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_writer.hpp"
#include "platform/native_path.hpp"
#include "platform/write_all.hpp"

namespace velloquin::platform {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

IoResult<FileDescriptor> open_for_writing(const std::filesystem::path& path, int flags) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  // The caller's flags decide what happens to an existing file; 0666 is narrowed by the process's
  // umask.
  FileDescriptor fd(::open(*native, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (!fd.valid()) return io_fail_last();
  return fd;
}

}  // namespace

IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options) {
  // Tested first, so create_new has no effect on an append. Without O_CREAT a missing file fails
  // with ENOENT, and O_APPEND places each write at the current end of the file.
  if (options.append) {
    auto native = native_path(path);
    if (!native) return io_fail(std::move(native.error()));
    FileDescriptor fd(::open(*native, O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd.valid()) return io_fail_last();
    if (auto written = write_all(fd, bytes); !written) return written;
    if (options.sync && ::fsync(fd.get()) != 0) return io_fail_last();
    // The descriptor is released before the close, so that its owner does not close the same
    // number again, even when close fails.
    if (::close(fd.release()) != 0) return io_fail_last();
    return {};
  }
  // O_EXCL leaves an existing file untouched and fails; O_TRUNC empties it at the open, before any
  // new byte is written.
  auto fd = open_for_writing(path, options.create_new ? O_EXCL : O_TRUNC);
  if (!fd) return io_fail(std::move(fd.error()));
  if (auto written = write_all(*fd, bytes); !written) return written;
  if (options.sync && ::fsync(fd->get()) != 0) return io_fail_last();
  // A close that fails can mean the data never reached the file.
  if (::close(fd->release()) != 0) return io_fail_last();
  return {};
}

IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options) {
  return write_file(path, as_bytes(bytes), options);
}

std::expected<void, WriteFailure> write_file_at(const DirectoryHandle& folder,
                                                const std::filesystem::path& name,
                                                std::span<const std::uint8_t> bytes, WriteOptions options) {
  // Only the sync step passes true for flushing; open, write and close failures keep the default
  // false.
  const auto failed = [](error::IoError error, bool flushing = false) {
    return std::unexpected(WriteFailure{std::move(error), flushing});
  };
  auto writer = options.append ? FileWriter::append_at(folder, name)
                               : FileWriter::create_at(folder, name, options.create_new);
  if (!writer) return failed(std::move(writer.error()));
  if (auto written = writer->write(bytes); !written) return failed(std::move(written.error()));
  if (options.sync) {
    if (auto synced = writer->sync(); !synced) return failed(std::move(synced.error()), true);
  }
  // A close that fails can mean the data never reached the file.
  if (auto closed = writer->close(); !closed) return failed(std::move(closed.error()));
  return {};
}

std::expected<void, WriteFailure> write_file_at(const DirectoryHandle& folder,
                                                const std::filesystem::path& name, std::string_view bytes,
                                                WriteOptions options) {
  return write_file_at(folder, name, as_bytes(bytes), options);
}

IoResult<FileDescriptor> create_new_file(const std::filesystem::path& path) {
  return open_for_writing(path, O_EXCL | O_NOFOLLOW);
}

}  // namespace velloquin::platform
