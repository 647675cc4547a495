/*
 * Queries metadata by path or by open descriptor and turns the system's answer into a FileStatus
 * through one shared conversion, so both routes give comparable results.
 */
#include "platform/file_metadata.hpp"

#include <sys/stat.h>

#include "platform/native_path.hpp"
#include "platform/stat_status.hpp"

namespace velloquin::platform {

namespace {

bool has_kind(const std::filesystem::path& path, Links links, FileKind kind) {
  auto status = file_status(path, links);
  // A failed query is tested first, so the kind is read only from a status that exists.
  return status && status->kind == kind;
}

}  // namespace

IoResult<FileStatus> file_status(const std::filesystem::path& path, Links links) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  struct stat st {};
  // The two calls differ only when the last component is a link; links earlier in the path are
  // followed either way.
  const int rc = links == Links::follow ? ::stat(*native, &st) : ::lstat(*native, &st);
  if (rc != 0) return io_fail_last();
  return status_of_stat(st);
}

IoResult<FileStatus> descriptor_status(const FileDescriptor& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return io_fail_last();
  return status_of_stat(st);
}

bool is_directory(const std::filesystem::path& path, Links links) {
  return has_kind(path, links, FileKind::directory);
}

bool is_regular_file(const std::filesystem::path& path, Links links) {
  return has_kind(path, links, FileKind::regular);
}

}  // namespace velloquin::platform
