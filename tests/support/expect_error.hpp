#pragma once

// Test support: an error checked by its code, message and detail at once.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "error/app_error.hpp"
#include "error/error_code.hpp"

namespace velloquin::testing {

// The codes are compared by their texts, so that a failure names them.
inline void expect_error(const AppError& error, ErrorCode code, const std::string& message,
                         const std::optional<std::string>& detail) {
  EXPECT_EQ(error_code_text(error.code), error_code_text(code));
  EXPECT_EQ(error.message, message);
  EXPECT_EQ(error.detail, detail);
}

}  // namespace velloquin::testing
