/*
 * Proves that a folder can take outputs by using it: it is created, resolved, and a small file is
 * written into it and removed. Each step relies on the one before, and the first failure ends the
 * check with its own error. The probe goes into the canonical folder, the same path the caller
 * gets back and plans in.
 */
#include "batch/output_root.hpp"

#include <string>

#include "error/filesystem_error.hpp"
#include "platform/canonical_path.hpp"
#include "platform/directories.hpp"
#include "platform/file_metadata.hpp"
#include "platform/remove_tree.hpp"
#include "platform/uuid.hpp"
#include "platform/write_all.hpp"
#include "platform/write_file.hpp"
#include "project/path_rules.hpp"

namespace velloquin::batch {
namespace {

constexpr std::string_view kProbeContent = "velloquin";

AppError denied(std::string_view message, const IoError& io) {
  return error::app_error_with_detail_string(ErrorCode::access_denied, message, io.display());
}

// Creates, writes and removes the probe. A failure to create it says the folder is not
// writable; a failure to write into a file that could be created is a plain I/O error.
Status probe_writable(const std::filesystem::path& folder) {
  // A random name for each probe keeps it from meeting a file that is already in the folder.
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return fail(filesystem_error(std::move(uuid.error())));
  const std::filesystem::path probe = folder / (std::string(kWriteProbePrefix) + *uuid);
  auto file = platform::create_new_file(probe);
  if (!file) return fail(denied("The batch output folder is not writable.", file.error()));
  // The outcome is held back until the probe is let go and removed; returning at once on a failed
  // write would leave the file behind.
  auto written = platform::write_all(*file, kProbeContent);
  *file = platform::FileDescriptor();
  (void)platform::remove_file(probe);
  if (!written) return fail(filesystem_error(std::move(written.error())));
  return {};
}

}  // namespace

Result<std::filesystem::path> check_batch_output_root(std::string_view root) {
  // Comes before any disk access, so a refused text creates no folder.
  if (auto valid = project::validate_path_text(root); !valid) return fail(std::move(valid.error()));
  const std::filesystem::path path{std::string(root)};
  if (auto created = platform::create_directories(path); !created) {
    return fail(denied("The batch output folder could not be created.", created.error()));
  }
  auto canonical = platform::canonicalize(path);
  if (!canonical) return fail(denied("The batch output folder could not be accessed.", canonical.error()));
  auto status = platform::file_status(*canonical, platform::Links::follow);
  // A status that cannot be read is reported like a path that is no folder.
  if (!status || status->kind != platform::FileKind::directory) {
    return fail(error::new_app_error(ErrorCode::batch_output_unsafe,
                                     "The batch output destination is not a folder."));
  }
  if (auto probed = probe_writable(*canonical); !probed) return fail(std::move(probed.error()));
  return std::move(*canonical);
}

}  // namespace velloquin::batch
