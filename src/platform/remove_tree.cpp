#include "platform/remove_tree.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

// One folder being emptied: its open stream and its name inside the folder above.
struct Level {
  DIR* stream = nullptr;
  std::string name;
  bool removed_any = false;
};

// The folders being emptied, deepest last; closes what is still open on every way out.
// Kept on the heap, not the call stack, so a very deep tree cannot overflow the stack.
class LevelStack {
 public:
  LevelStack() = default;
  LevelStack(const LevelStack&) = delete;
  LevelStack& operator=(const LevelStack&) = delete;
  ~LevelStack() {
    for (Level& level : levels_) ::closedir(level.stream);
  }

  bool empty() const { return levels_.empty(); }
  Level& top() { return levels_.back(); }

  // Takes ownership of `fd`, an open folder.
  IoStatus push(int fd, std::string name) {
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
      const int err = errno;
      ::close(fd);
      return io_fail(error::IoError::from_errno(err));
    }
    levels_.push_back(Level{stream, std::move(name), false});
    return {};
  }

  // Closes the deepest folder and answers its name.
  std::string pop() {
    Level& level = levels_.back();
    ::closedir(level.stream);
    std::string name = std::move(level.name);
    levels_.pop_back();
    return name;
  }

 private:
  std::vector<Level> levels_;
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
    Level& level = stack.top();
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
      Level& parent = stack.top();
      if (::unlinkat(::dirfd(parent.stream), name.c_str(), AT_REMOVEDIR) != 0) return io_fail_last();
      parent.removed_any = true;
      continue;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (entry_is_directory(level_fd, *entry)) {
      // O_NOFOLLOW: if the folder was swapped for a link since it was listed, the link is not entered.
      const int child = ::openat(level_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return io_fail_last();
      if (auto pushed = stack.push(child, std::string(name)); !pushed) return pushed;
      continue;
    }
    if (::unlinkat(level_fd, entry->d_name, 0) != 0) return io_fail_last();
    level.removed_any = true;
  }
  return {};
}

}  // namespace

IoStatus remove_tree(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  struct stat st {};
  if (::lstat(*native, &st) != 0) return io_fail_last();
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(*native) != 0) return io_fail_last();
    return {};
  }
  const int fd = ::open(*native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return io_fail_last();
  if (auto emptied = remove_contents(fd); !emptied) return emptied;
  if (::rmdir(*native) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
