#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error/error_code.hpp"

namespace velloquin::error {

// The one error record of the system. An absent detail (written as null) and an
// empty detail (written as "") are different things.
struct AppError {
  ErrorCode code = ErrorCode::internal;
  std::string message;
  std::optional<std::string> detail;

  // The display form: the message alone.
  const std::string& display() const { return message; }

  friend bool operator==(const AppError&, const AppError&) = default;
};

AppError new_app_error(ErrorCode code, std::string_view message);
AppError app_error_with_detail(ErrorCode code, std::string_view message, std::string_view detail);
AppError app_error_with_detail_string(ErrorCode code, std::string_view message, std::string&& detail);

}  // namespace velloquin::error

namespace velloquin {

using error::AppError;
using error::ErrorCode;

template <class T>
using Result = std::expected<T, AppError>;

using Status = std::expected<void, AppError>;

inline std::unexpected<AppError> fail(AppError error) { return std::unexpected<AppError>(std::move(error)); }

}  // namespace velloquin
