#include "platform/threads/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velloquin::platform {

void yield_this_thread_to_others() noexcept {
  // On Linux a nice value belongs to the thread named by its id, not to the whole process.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread, 19);
}

}  // namespace velloquin::platform
