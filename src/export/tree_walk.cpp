/*
 * Walks a folder tree depth first without recursion, following links, and reports what it meets to
 * a visitor. A stack of levels holds the folders between the root and the current place; the top
 * one yields its next name or, once used up, is popped and left. For a root holding folder a with
 * file f, the calls are enter "", enter "a", file "a/f", leave "a", leave "". The first failure,
 * from the system or the visitor, ends the walk, and folders still open then get no leave call.
 */
#include "export/tree_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "error/filesystem_error.hpp"
#include "platform/directory_listing.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// A folder being walked. Its names are read in one go and its descriptor closed at once, so a deep
// tree holds no descriptor per level.
struct Level {
  std::vector<std::string> names;
  std::size_t next = 0;
  fs::path path;
  fs::path relative;
  FolderIdentity identity;
};

FolderIdentity folder_identity_of(const platform::FileStatus& status) {
  return {status.device, status.inode};
}

class Walk {
 public:
  explicit Walk(const TreeVisitor& visitor) : visitor_(visitor) {}

  Status run(const fs::path& root) {
    auto status = platform::file_status(root, platform::Links::follow);
    if (!status) return fail(filesystem_error(std::move(status.error())));
    if (status->kind != platform::FileKind::directory) return visitor_.file(root, fs::path(), *status);
    if (auto entered = enter(root, fs::path(), *status); !entered) return entered;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.names.size()) {
        // Taken out first, because pop_back() destroys the level it belongs to.
        const fs::path relative = std::move(level.relative);
        levels_.pop_back();
        if (auto left = visitor_.leave_folder(relative); !left) return left;
        continue;
      }
      const std::string& name = level.names[level.next++];
      // Built as separate paths because enter() may grow levels_ and so invalidate `level` and
      // `name`, which are not used after it.
      fs::path path = level.path / name;
      fs::path relative = level.relative / name;
      auto child = platform::file_status(path, platform::Links::follow);
      if (!child) return fail(filesystem_error(std::move(child.error())));
      if (child->kind == platform::FileKind::directory) {
        if (auto entered = enter(path, relative, *child); !entered) return entered;
      } else if (auto visited = visitor_.file(path, relative, *child); !visited) {
        return visited;
      }
    }
    return {};
  }

 private:
  Status enter(const fs::path& path, const fs::path& relative, const platform::FileStatus& status) {
    const FolderIdentity identity = folder_identity_of(status);
    // Only folders still open are compared: a link back to one of them would never end, while a
    // folder reached by two separate routes is simply walked twice.
    const bool on_path = std::any_of(levels_.begin(), levels_.end(),
                                     [&](const Level& level) { return level.identity == identity; });
    if (on_path) return fail(error::filesystem_error_errno(ELOOP));
    if (auto entered = visitor_.enter_folder(relative); !entered) return entered;
    auto names = platform::list_directory(path);
    if (!names) return fail(filesystem_error(std::move(names.error())));
    levels_.push_back(Level{std::move(*names), 0, path, relative, identity});
    return {};
  }

  const TreeVisitor& visitor_;
  std::vector<Level> levels_;
};

}  // namespace

Status walk_tree(const fs::path& root, const TreeVisitor& visitor) { return Walk(visitor).run(root); }

}  // namespace velloquin::export_
