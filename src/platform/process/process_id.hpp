/*
 * Declares the query for this process's own pid, as an unsigned number.
 */
#pragma once

#include <cstdint>

namespace velloquin::platform {

std::uint32_t current_process_id();

}  // namespace velloquin::platform
