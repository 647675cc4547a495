#include "limits/source_file.hpp"

#include <string>

#include "error/filesystem_error.hpp"
#include "limits/limits.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"

namespace velloquin::limits {
namespace {

// Unlike the general file-system conversion, a source that cannot be resolved for any reason other than
// absence or permission is the user's input at fault, not an internal failure.
AppError inaccessible_source_error(IoError&& io) {
  ErrorCode code = ErrorCode::invalid_input;
  if (io.kind == IoErrorKind::not_found) code = ErrorCode::not_found;
  if (io.kind == IoErrorKind::permission_denied) code = ErrorCode::access_denied;
  return error::app_error_with_detail_string(code, kSourceInaccessibleMessage, io.display());
}

}  // namespace

Result<std::filesystem::path> validate_source_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kSourcePathInvalidMessage));
  }

  auto canonical = platform::canonicalize(std::filesystem::path(path));
  if (!canonical) return fail(inaccessible_source_error(std::move(canonical.error())));

  auto is_file = platform::file_status(*canonical, platform::Links::follow);
  if (!is_file || is_file->kind != platform::FileKind::regular) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kSourceNotFileMessage));
  }

  // A file that vanishes or becomes unreadable after the test above is a file-system failure, not a wrong
  // choice by the user, so the size is read by a call of its own.
  auto status = platform::file_status(*canonical, platform::Links::follow);
  if (!status) return fail(filesystem_error(std::move(status.error())));
  if (status->size > kMaxSourceFileBytes) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kSourceTooLargeMessage));
  }
  return std::move(*canonical);
}

}  // namespace velloquin::limits
