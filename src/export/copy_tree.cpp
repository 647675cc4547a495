#include "export/copy_tree.hpp"

#include <limits>
#include <optional>
#include <vector>

#include "error/filesystem_error.hpp"
#include "export/tree_walk.hpp"
#include "platform/copy_file.hpp"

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

// A step of the copy after the walk, with its place in the order a one-by-one copy takes.
struct FileCopy {
  std::size_t order;
  fs::path from;
  fs::path to;
};

struct FolderSync {
  std::size_t order;
  fs::path folder;
};

struct Failure {
  std::size_t order;
  AppError error;
};

}  // namespace

Status copy_tree_synced(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits) {
  auto folder = platform::DirectoryHandle::open(destination.parent_path().empty() ? "." : destination.parent_path());
  if (!folder) return fail(filesystem_error(std::move(folder.error())));
  return copy_tree_synced(source, *folder, destination.filename(), limits);
}

Status copy_tree_synced(const fs::path& source, const platform::DirectoryHandle& folder, const fs::path& destination,
                        platform::ParallelLimits limits) {
  // The walk makes every folder and notes the rest; it stops at its first failure, which comes
  // after every step it noted.
  std::vector<FileCopy> files;
  std::vector<FolderSync> syncs;
  std::size_t order = 0;
  const TreeVisitor visitor{
      .enter_folder =
          [&](const fs::path& relative) {
            ++order;
            return from_io(folder.create_directory(under(destination, relative)));
          },
      .leave_folder = [&](const fs::path& relative) -> Status {
        syncs.push_back({order++, under(destination, relative)});
        return {};
      },
      .file = [&](const fs::path& path, const fs::path& relative, const platform::FileStatus&) -> Status {
        files.push_back({order++, path, under(destination, relative)});
        return {};
      },
  };
  const Status walked = walk_tree(source, visitor);

  std::optional<Failure> first;
  auto copied = platform::run_in_order<bool, Failure>(
      files.size(), limits,
      [&](std::size_t i) -> std::expected<bool, Failure> {
        if (auto done = from_io(platform::copy_file_synced(files[i].from, folder, files[i].to)); !done) {
          return std::unexpected(Failure{files[i].order, std::move(done.error())});
        }
        return true;
      },
      [](std::size_t, bool&&) -> std::expected<void, Failure> { return {}; });
  if (!copied) first = std::move(copied.error());

  // A folder is flushed once its entries are in, as far as the copy got.
  const std::size_t stop = first ? first->order : std::numeric_limits<std::size_t>::max();
  for (const FolderSync& sync : syncs) {
    if (sync.order > stop) break;
    auto opened = folder.open_directory(sync.folder);
    if (!opened) return fail(filesystem_error(std::move(opened.error())));
    if (auto flushed = from_io(opened->sync()); !flushed) return fail(std::move(flushed.error()));
  }
  if (first) return fail(std::move(first->error));
  return walked;
}

}  // namespace velloquin::export_
