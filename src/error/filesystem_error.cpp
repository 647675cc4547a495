/*
 * Turns a file-system failure into an application error; the two shorter forms first make an
 * IoError, so the choice of code lives in one switch.
 */
#include "error/filesystem_error.hpp"

namespace velloquin::error {

AppError filesystem_error(IoError&& io) {
  ErrorCode code = ErrorCode::internal;
  switch (io.kind) {
    case IoErrorKind::not_found:
      code = ErrorCode::not_found;
      break;
    case IoErrorKind::permission_denied:
      code = ErrorCode::access_denied;
      break;
    // Keeps the internal code set above; without a default label, compilers can warn about a kind
    // left out.
    case IoErrorKind::other:
      break;
  }
  return app_error_with_detail_string(code, kFilesystemFailedMessage, io.display());
}

AppError filesystem_error(const std::error_code& ec) { return filesystem_error(IoError::from_error_code(ec)); }

AppError filesystem_error_errno(int err) { return filesystem_error(IoError::from_errno(err)); }

}  // namespace velloquin::error
