/*
 * Reads a project file under a size limit, decodes and validates it, and stamps it. The first step
 * that fails ends the read, so a caller receives a document only once it is decoded, validated and
 * stamped.
 */
#include "project/project_file_read.hpp"

#include "error/filesystem_error.hpp"
#include "model/project/project_file.hpp"
#include "platform/file_metadata.hpp"
#include "platform/read_regular_file.hpp"
#include "project/document_stamp.hpp"
#include "project/snapshot_validation.hpp"

namespace velloquin::project {

AppError project_file_not_opened(error::IoError&& io) {
  const ErrorCode code = io.kind == IoErrorKind::not_found ? ErrorCode::not_found : ErrorCode::access_denied;
  return error::app_error_with_detail_string(code, "The project file could not be opened.", io.display());
}

Result<ProjectFileRead> read_project_file(const std::filesystem::path& canonical_path) {
  auto status = platform::file_status(canonical_path, platform::Links::follow);
  if (!status) return fail(project_file_not_opened(std::move(status.error())));
  const AppError too_large =
      error::new_app_error(ErrorCode::project_too_large, "The project exceeds the 1 MiB safety limit.");
  // Spares opening a file already known to be too large. The size may be out of date by the time
  // of the read, so the length is tested again afterwards.
  if (status->size > model::kProjectFileLimit) return fail(too_large);
  auto bytes = platform::read_regular_file(canonical_path, model::kProjectFileLimit, platform::Links::no_follow);
  if (!bytes) return fail(filesystem_error(std::move(bytes.error())));
  // The read may return one byte more than the limit, which is how a file that grew shows itself:
  // 1,048,577 bytes are refused.
  if (bytes->size() > model::kProjectFileLimit) return fail(too_large);
  auto document = model::decode_project_file(*bytes);
  if (!document) return fail(std::move(document.error()));
  if (auto valid = validate_project_snapshot(document->snapshot); !valid) return fail(std::move(valid.error()));
  // Stamped last, so a document that fails its checks costs no second read.
  auto stamp = read_document_stamp(canonical_path);
  if (!stamp) return fail(std::move(stamp.error()));
  return ProjectFileRead{std::move(*document), std::move(*stamp)};
}

}  // namespace velloquin::project
