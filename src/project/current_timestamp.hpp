#pragma once

#include <string>

#include "error/app_error.hpp"

namespace velloquin::project {

// The system clock, read once, as the RFC 3339 text in UTC that project and batch files
// hold ("2026-03-14T09:26:53.5897932Z", the fraction only when it is not zero). A clock
// outside the years 0 to 9999 fails with internal "The project timestamp could not be
// created.", the formatter's reason as detail.
Result<std::string> current_timestamp();

}  // namespace velloquin::project
