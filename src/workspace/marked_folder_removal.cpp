#include "workspace/marked_folder_removal.hpp"

#include <cerrno>
#include <string>

#include "platform/directory_handle.hpp"
#include "platform/remove_tree.hpp"
#include "workspace/names.hpp"

namespace velloquin::workspace {

platform::IoStatus remove_marked_folder(const std::filesystem::path& folder) {
  // Opened without following a link: anything but a folder is removed as it stands.
  auto opened = platform::DirectoryHandle::open(folder);
  if (!opened) return platform::remove_tree(folder);
  auto names = opened->list();
  if (!names) return platform::io_fail(std::move(names.error()));
  for (const std::string& name : *names) {
    if (name == kMarkerFileName) continue;
    if (auto removed = platform::remove_tree_at(*opened, name); !removed) {
      // Gone since the listing: whoever removed it did what was asked.
      if (removed.error().os_code == ENOENT) continue;
      return removed;
    }
  }
  // The marker, whatever came in meanwhile, and the folder.
  return platform::remove_tree(folder);
}

}  // namespace velloquin::workspace
