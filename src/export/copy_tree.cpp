#include "export/copy_tree.hpp"

#include <limits>
#include <optional>
#include <vector>

#include "error/filesystem_error.hpp"
#include "export/tree_walk.hpp"
#include "platform/copy_file.hpp"
#include "platform/directories.hpp"
#include "platform/file_metadata.hpp"
#include "platform/file_sync.hpp"
#include "platform/hard_link.hpp"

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

struct FolderSync {
  std::size_t order;
  fs::path folder;
};

struct Failure {
  std::size_t order;
  AppError error;
};

// A second name for an already flushed file, when the file system gives one: the same file, with
// nothing to write or flush. The name made must be the very file the walk saw, not a link that took
// its place; anything else is copied, which then fails or succeeds as a copy would.
platform::IoStatus share_file(const fs::path& from, const fs::path& to, const platform::FileStatus& seen) {
  if (seen.kind == platform::FileKind::regular && platform::link_file(from, to)) {
    auto made = platform::file_status(to, platform::Links::no_follow);
    if (made && made->kind == platform::FileKind::regular && made->device == seen.device &&
        made->inode == seen.inode) {
      return {};
    }
    std::error_code ignored;
    fs::remove(to, ignored);
  }
  return platform::copy_file_synced(from, to);
}

struct FileStep {
  std::size_t order;
  fs::path from;
  fs::path to;
  platform::FileStatus status;
};

using PlaceFile = platform::IoStatus (*)(const FileStep&);

Status place_tree(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits,
                  PlaceFile place) {
  // The walk makes every folder and notes the rest; it stops at its first failure, which comes
  // after every step it noted.
  std::vector<FileStep> files;
  std::vector<FolderSync> syncs;
  std::size_t order = 0;
  const TreeVisitor visitor{
      .enter_folder =
          [&](const fs::path& relative) {
            ++order;
            return from_io(platform::create_directory(under(destination, relative)));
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
        if (auto done = from_io(place(files[i])); !done) {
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
    if (auto flushed = from_io(platform::sync_directory(sync.folder)); !flushed) {
      return fail(std::move(flushed.error()));
    }
  }
  if (first) return fail(std::move(first->error));
  return walked;
}

}  // namespace

Status copy_tree_synced(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits) {
  return place_tree(source, destination, limits,
                    [](const FileStep& step) { return platform::copy_file_synced(step.from, step.to); });
}

Status share_tree_synced(const fs::path& source, const fs::path& destination, platform::ParallelLimits limits) {
  // A link is a quick change to a folder, not worth a thread of its own; only copies are spread.
  const auto from = platform::file_status(source, platform::Links::follow);
  fs::path parent = destination.parent_path();
  const auto into = platform::file_status(parent.empty() ? fs::path(".") : parent, platform::Links::follow);
  if (from && into && from->device == into->device) limits.workers = 1;
  return place_tree(source, destination, limits,
                    [](const FileStep& step) { return share_file(step.from, step.to, step.status); });
}

}  // namespace velloquin::export_
