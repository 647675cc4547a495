#pragma once

#include <expected>

#include "error/io_error.hpp"

namespace velloquin::platform {

// What the operating-system stand-ins answer: the value, or the failure before it
// becomes an AppError, so that each caller can pick its own message and code.
template <class T>
using IoResult = std::expected<T, error::IoError>;

using IoStatus = std::expected<void, error::IoError>;

inline std::unexpected<error::IoError> io_fail(error::IoError io) {
  return std::unexpected<error::IoError>(std::move(io));
}

// The failure left in errno by the call that just failed.
inline std::unexpected<error::IoError> io_fail_last() {
  return io_fail(error::IoError::last_os_error());
}

}  // namespace velloquin::platform
