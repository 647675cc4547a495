#pragma once

#include <system_error>

#include "error/app_error.hpp"
#include "error/io_error.hpp"

namespace velloquin::error {

inline constexpr std::string_view kFilesystemFailedMessage = "A filesystem operation failed.";

// The one conversion of a file-system failure that has no message of its own:
// not found -> not_found, permission denied -> access_denied, anything else -> internal;
// the failure's own text becomes the detail.
AppError filesystem_error(IoError&& io);
AppError filesystem_error(const std::error_code& ec);
AppError filesystem_error_errno(int err);

}  // namespace velloquin::error

namespace velloquin {
using error::filesystem_error;
using error::filesystem_error_errno;
using error::IoError;
using error::IoErrorKind;
}  // namespace velloquin
