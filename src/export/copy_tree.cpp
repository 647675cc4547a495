#include "export/copy_tree.hpp"

#include <limits>
#include <optional>
#include <vector>

#include "error/filesystem_error.hpp"
#include "export/tree_walk.hpp"
#include "platform/copy_file.hpp"
#include "platform/file_metadata.hpp"
#include "platform/hard_link.hpp"
#include "platform/remove_tree.hpp"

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
struct FileStep {
  std::size_t order;
  fs::path from;
  fs::path to;
  platform::FileStatus status;
};

struct FolderSync {
  std::size_t order;
  fs::path folder;
};

struct Failure {
  std::size_t order;
  AppError error;
};

using PlaceFile = platform::IoStatus (*)(const FileStep&, const platform::DirectoryHandle&);

platform::IoStatus copy_file(const FileStep& step, const platform::DirectoryHandle& folder) {
  return platform::copy_file_synced(step.from, folder, step.to);
}

// A second name for an already flushed file, when the file system gives one: the same file, with
// nothing to write or flush. The name made must be the very file the walk saw, not a link that took
// its place; anything else is copied, which then fails or succeeds as a copy would.
platform::IoStatus share_file(const FileStep& step, const platform::DirectoryHandle& folder) {
  const platform::FileStatus& seen = step.status;
  if (seen.kind == platform::FileKind::regular && platform::link_file(step.from, folder, step.to)) {
    auto made = folder.status(step.to);
    if (made && made->kind == platform::FileKind::regular && made->device == seen.device &&
        made->inode == seen.inode) {
      return {};
    }
    (void)platform::remove_tree_at(folder, step.to);
  }
  return copy_file(step, folder);
}

Status place_tree(const fs::path& source, const platform::DirectoryHandle& folder, const fs::path& destination,
                  platform::ParallelLimits limits, PlaceFile place) {
  // The walk makes every folder and notes the rest; it stops at its first failure, which comes
  // after every step it noted.
  std::vector<FileStep> files;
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
      .file = [&](const fs::path& path, const fs::path& relative, const platform::FileStatus& status) -> Status {
        files.push_back({order++, path, under(destination, relative), status});
        return {};
      },
  };
  const Status walked = walk_tree(source, visitor);

  std::optional<Failure> first;
  auto copied = platform::run_in_order<bool, Failure>(
      files.size(), limits,
      [&](std::size_t i) -> std::expected<bool, Failure> {
        if (auto done = from_io(place(files[i], folder)); !done) {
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

// The open parent of a path-named destination, for the calls that take one by its path.
platform::IoResult<platform::DirectoryHandle> parent_of(const fs::path& destination) {
  return platform::DirectoryHandle::open(destination.parent_path().empty() ? "." : destination.parent_path());
}

}  // namespace

Status copy_tree_synced(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits) {
  auto folder = parent_of(destination);
  if (!folder) return fail(filesystem_error(std::move(folder.error())));
  return copy_tree_synced(source, *folder, destination.filename(), limits);
}

Status copy_tree_synced(const fs::path& source, const platform::DirectoryHandle& folder, const fs::path& destination,
                        platform::ParallelLimits limits) {
  return place_tree(source, folder, destination, limits, copy_file);
}

Status share_tree_synced(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits) {
  auto folder = parent_of(destination);
  if (!folder) return fail(filesystem_error(std::move(folder.error())));
  return share_tree_synced(source, *folder, destination.filename(), limits);
}

Status share_tree_synced(const fs::path& source, const platform::DirectoryHandle& folder, const fs::path& destination,
                         platform::ParallelLimits limits) {
  // A link is a quick change to a folder, not worth a thread of its own; only copies are spread.
  const auto from = platform::file_status(source, platform::Links::follow);
  const auto into = folder.status(".");
  if (from && into && from->device == into->device) limits.workers = 1;
  return place_tree(source, folder, destination, limits, share_file);
}

}  // namespace velloquin::export_
