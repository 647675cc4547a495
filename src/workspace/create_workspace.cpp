#include "workspace/create_workspace.hpp"

#include <cstdint>
#include <span>
#include <string>

#include "error/filesystem_error.hpp"
#include "platform/directories.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_writer.hpp"
#include "platform/remove_tree.hpp"
#include "platform/uuid.hpp"
#include "workspace/names.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::workspace {
namespace {

// Written into the new folder held open, as a new file: never through a link put at the folder's path or
// at the marker's name.
platform::IoStatus write_marker(const std::filesystem::path& workspace) {
  auto folder = platform::DirectoryHandle::open(workspace);
  if (!folder) return platform::io_fail(std::move(folder.error()));
  auto writer = platform::FileWriter::create_at(*folder, std::string(kMarkerFileName), /*create_new=*/true);
  if (!writer) return platform::io_fail(std::move(writer.error()));
  const std::string_view content = kMarkerContent;
  if (auto written =
          writer->write(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
      !written) {
    return written;
  }
  return writer->close();
}

}  // namespace

Result<std::filesystem::path> create_workspace() {
  auto root = workspace_root();
  if (!root) return fail(std::move(root.error()));
  auto name = platform::random_uuid_v4();
  if (!name) return fail(filesystem_error(std::move(name.error())));
  std::filesystem::path workspace = *root / *name;
  if (auto made = platform::create_directory(workspace); !made) {
    return fail(filesystem_error(std::move(made.error())));
  }
  if (auto marked = write_marker(workspace); !marked) {
    // An unmarked folder would never be accepted, swept or removed by us again, so it
    // would stay in the root for good. Removing it is best effort: the write's failure
    // is what the caller needs to hear.
    (void)platform::remove_tree(workspace);
    return fail(filesystem_error(std::move(marked.error())));
  }
  return workspace;
}

}  // namespace velloquin::workspace
