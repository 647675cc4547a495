#include "platform/remove_tree.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_handle.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

// How many folders below the top one stay open at a time. A deeper tree costs descriptors only up to
// this bound: the shallower folders are closed as the walk goes down and opened again by name, from the
// top folder, when it comes back up to them.
constexpr std::size_t kMaxOpenBelowTop = 32;

// One folder being emptied: its stream while it is open, and its name inside the folder above.
struct Level {
  DIR* stream = nullptr;
  std::string name;
  bool removed_any = false;
};

// The folders being emptied, the top one first and the deepest last; closes what is still open on every
// way out. Kept on the heap, not the call stack, so a very deep tree cannot overflow the stack. The top
// folder stays open throughout; below it, only the deepest kMaxOpenBelowTop are open.
class LevelStack {
 public:
  LevelStack() = default;
  LevelStack(const LevelStack&) = delete;
  LevelStack& operator=(const LevelStack&) = delete;
  ~LevelStack() {
    for (Level& level : levels_) close(level);
  }

  bool empty() const { return levels_.empty(); }

  // Takes ownership of `fd`, an open folder.
  IoStatus push(int fd, std::string name) {
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
      const int err = errno;
      ::close(fd);
      return io_fail(error::IoError::from_errno(err));
    }
    // Only ever pushed below an open folder, so the open ones below the top stay one run at the end.
    levels_.push_back(Level{stream, std::move(name), false});
    if (levels_.size() - first_open_ > kMaxOpenBelowTop) close(levels_[first_open_++]);
    return {};
  }

  // The deepest folder, opened again first if the walk closed it on the way down.
  IoResult<Level*> top() {
    if (levels_.back().stream == nullptr) {
      if (auto reopened = reopen_to_top(); !reopened) return io_fail(std::move(reopened.error()));
    }
    return &levels_.back();
  }

  // Closes the deepest folder and answers its name.
  std::string pop() {
    Level& level = levels_.back();
    close(level);
    std::string name = std::move(level.name);
    levels_.pop_back();
    if (first_open_ > levels_.size()) first_open_ = levels_.size();
    return name;
  }

 private:
  static void close(Level& level) {
    if (level.stream != nullptr) ::closedir(level.stream);
    level.stream = nullptr;
  }

  // Called when the deepest folder is closed, and so every folder below the top one is: walk down to the
  // deepest by name, keeping the last kMaxOpenBelowTop open. O_NOFOLLOW: a folder swapped for a link
  // meanwhile is not entered.
  IoStatus reopen_to_top() {
    const std::size_t deepest = levels_.size() - 1;
    const std::size_t keep_from = deepest >= kMaxOpenBelowTop ? deepest - kMaxOpenBelowTop + 1 : 1;
    int parent = ::dirfd(levels_.front().stream);
    int walking = -1;  // a folder opened on the way that is not kept
    for (std::size_t i = 1; i <= deepest; ++i) {
      const int fd =
          ::openat(parent, levels_[i].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int err = errno;
      if (walking >= 0) ::close(walking);
      walking = -1;
      if (fd < 0) return io_fail(error::IoError::from_errno(err));
      if (i < keep_from) {
        walking = fd;
        parent = fd;
        continue;
      }
      DIR* stream = ::fdopendir(fd);
      if (stream == nullptr) {
        const int open_err = errno;
        ::close(fd);
        return io_fail(error::IoError::from_errno(open_err));
      }
      levels_[i].stream = stream;
      // Entries removed while it was closed are gone; whatever is left is read again from the start.
      levels_[i].removed_any = false;
      parent = fd;
    }
    first_open_ = keep_from;
    return {};
  }

  std::vector<Level> levels_;
  // The shallowest open level below the top one: those from here to the deepest are open, those between
  // the top one and here are closed.
  std::size_t first_open_ = 1;
};

bool entry_is_directory(int parent_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  if (::fstatat(parent_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode);
}

// Empties the open folder `fd` (taken over), depth first.
IoStatus remove_contents(int fd) {
  LevelStack stack;
  if (auto pushed = stack.push(fd, std::string()); !pushed) return pushed;
  while (!stack.empty()) {
    auto top = stack.top();
    if (!top) return io_fail(std::move(top.error()));
    Level& level = **top;
    const int level_fd = ::dirfd(level.stream);
    errno = 0;
    const dirent* entry = ::readdir(level.stream);
    if (entry == nullptr) {
      if (errno != 0) return io_fail_last();
      // Whether entries removed during a read are still listed, or others skipped, is up
      // to the file system; read once more until a pass finds nothing left.
      if (level.removed_any) {
        level.removed_any = false;
        ::rewinddir(level.stream);
        continue;
      }
      const std::string name = stack.pop();
      if (stack.empty()) break;
      auto parent = stack.top();
      if (!parent) return io_fail(std::move(parent.error()));
      if (::unlinkat(::dirfd((*parent)->stream), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return io_fail_last();
      }
      (*parent)->removed_any = true;
      continue;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (entry_is_directory(level_fd, *entry)) {
      // O_NOFOLLOW: if the folder was swapped for a link since it was listed, the link is not entered.
      const int child = ::openat(level_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // Gone since it was listed: whoever removed it did what was asked.
      if (child < 0 && errno == ENOENT) continue;
      if (child < 0) return io_fail_last();
      if (auto pushed = stack.push(child, std::string(name)); !pushed) return pushed;
      continue;
    }
    if (::unlinkat(level_fd, entry->d_name, 0) != 0 && errno != ENOENT) return io_fail_last();
    level.removed_any = true;
  }
  return {};
}

IoStatus remove_tree_native(int parent, const char* name) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return io_fail_last();
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name, 0) != 0) return io_fail_last();
    return {};
  }
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return io_fail_last();
  if (auto emptied = remove_contents(fd); !emptied) return emptied;
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return io_fail_last();
  return {};
}

}  // namespace

IoStatus remove_tree(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  return remove_tree_native(AT_FDCWD, *native);
}

IoStatus remove_tree_at(const DirectoryHandle& folder, const std::filesystem::path& name) {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  return remove_tree_native(folder.fd(), *native);
}

IoStatus remove_empty_directory_at(const DirectoryHandle& folder, const std::filesystem::path& name) {
  auto native = native_path(name);
  if (!native) return io_fail(std::move(native.error()));
  if (::unlinkat(folder.fd(), *native, AT_REMOVEDIR) != 0) return io_fail_last();
  return {};
}

IoStatus remove_file(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  if (::unlink(*native) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
