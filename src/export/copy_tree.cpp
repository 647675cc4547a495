#include "export/copy_tree.hpp"

#include "error/filesystem_error.hpp"
#include "export/tree_walk.hpp"
#include "platform/copy_file.hpp"
#include "platform/directories.hpp"
#include "platform/file_sync.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

Status from_io(platform::IoStatus status) {
  if (!status) return fail(filesystem_error(std::move(status.error())));
  return {};
}

fs::path under(const fs::path& destination, const fs::path& relative) {
  return relative.empty() ? destination : destination / relative;
}

}  // namespace

Status copy_tree_synced(const fs::path& source, const fs::path& destination) {
  const TreeVisitor visitor{
      .enter_folder = [&](const fs::path& relative) {
        return from_io(platform::create_directory(under(destination, relative)));
      },
      .leave_folder = [&](const fs::path& relative) {
        return from_io(platform::sync_directory(under(destination, relative)));
      },
      .file = [&](const fs::path& path, const fs::path& relative, const platform::FileStatus&) {
        return from_io(platform::copy_file_synced(path, under(destination, relative)));
      },
  };
  return walk_tree(source, visitor);
}

}  // namespace velloquin::export_
