#include "project/atomic_write.hpp"

#include <string>

#include "platform/directories.hpp"
#include "platform/file_sync.hpp"
#include "platform/remove_tree.hpp"
#include "platform/rename_path.hpp"
#include "platform/uuid.hpp"
#include "platform/write_file.hpp"

namespace velloquin::project {
namespace {

AppError write_failed(std::string_view message, error::IoError&& io) {
  return error::app_error_with_detail_string(ErrorCode::project_write_failed, message, io.display());
}

constexpr std::string_view kNotAtomic = "The project could not be saved atomically.";

// Removes the temporary file on every way out but success, exceptions included.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // A temporary file that cannot be removed is left where it is, unreported.
    if (!released_) (void)platform::remove_file(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  void release() { released_ = true; }

 private:
  std::filesystem::path path_;
  bool released_ = false;
};

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (auto created = platform::create_directories(folder); !created) {
    return fail(write_failed("The project directory could not be created.", std::move(created.error())));
  }
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return fail(write_failed(kNotAtomic, std::move(uuid.error())));
  std::string name(kTemporaryPrefix);
  name += *uuid;
  name += kTemporarySuffix;
  TemporaryFile temporary(folder / name);
  if (auto written = platform::write_file(temporary.path(), content, {.create_new = true, .sync = true});
      !written) {
    return fail(write_failed(kNotAtomic, std::move(written.error())));
  }
  if (auto renamed = platform::rename_path(temporary.path(), target, platform::RenameTarget::replace_file); !renamed) {
    return fail(write_failed(kNotAtomic, std::move(renamed.error())));
  }
  temporary.release();
  // The new name is on the disk only once the folder is; the file itself already is.
  (void)platform::sync_directory(folder);
  return {};
}

}  // namespace velloquin::project
