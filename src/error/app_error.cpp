/*
 * Builds the error record without a detail, with a copied one, or with one moved in to spare the
 * copy.
 */
#include "error/app_error.hpp"

namespace velloquin::error {

AppError new_app_error(ErrorCode code, std::string_view message) {
  return AppError{code, std::string(message), std::nullopt};
}

AppError app_error_with_detail(ErrorCode code, std::string_view message, std::string_view detail) {
  // An empty detail text still counts as present here.
  return AppError{code, std::string(message), std::string(detail)};
}

AppError app_error_with_detail_string(ErrorCode code, std::string_view message, std::string&& detail) {
  return AppError{code, std::string(message), std::move(detail)};
}

}  // namespace velloquin::error
