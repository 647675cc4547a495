/*
 * Gives the pid of the calling process as an unsigned number.
 */
#include "platform/process/process_id.hpp"

#include <unistd.h>

namespace velloquin::platform {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace velloquin::platform
