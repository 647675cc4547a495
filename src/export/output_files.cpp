/*
 * Refuses a target whose name is already taken in the folder; with `overwrite` the folder is not
 * even looked at.
 */
#include "export/output_files.hpp"

#include "export/install/target_exists.hpp"

namespace velloquin::export_ {

Status check_existing_target(const platform::DirectoryHandle& folder, const std::filesystem::path& name,
                             bool overwrite) {
  if (overwrite) return {};
  if (!folder.status(name)) return {};
  return fail(target_exists_error(folder.path() / name));
}

}  // namespace velloquin::export_
