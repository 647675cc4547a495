#include "platform/process/kill_on_close_job.hpp"

#include <cerrno>
#include <csignal>

#include "platform/process/tool_reaper.hpp"

namespace velloquin::platform {

KillOnCloseJob& KillOnCloseJob::operator=(KillOnCloseJob&& other) noexcept {
  if (this != &other) {
    close();
    reaper_ = other.reaper_;
    other.reaper_ = -1;
  }
  return *this;
}

void KillOnCloseJob::close() noexcept {
  // A reaper that has already exited (its run over) is still ours, so the signal reaches no other.
  if (reaper_ > 0) (void)::kill(reaper_, kEndRunSignal);
  reaper_ = -1;
}

IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child) {
  if (!child.holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  return KillOnCloseJob(child.pid());
}

}  // namespace velloquin::platform
