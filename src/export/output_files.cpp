#include "export/output_files.hpp"

#include "export/staged_install.hpp"
#include "platform/file_metadata.hpp"
#include "platform/file_sync.hpp"

namespace velloquin::export_ {

Status check_existing_target(const std::filesystem::path& path, bool overwrite) {
  if (overwrite) return {};
  if (!platform::file_status(path, platform::Links::no_follow)) return {};
  return fail(target_exists_error(path));
}

Status sync_file_to_disk(const std::filesystem::path& path, std::string_view message) {
  if (auto synced = platform::sync_file(path); !synced) {
    return fail(app_error_with_detail_string(ErrorCode::export_failed, message, synced.error().display()));
  }
  return {};
}

}  // namespace velloquin::export_
