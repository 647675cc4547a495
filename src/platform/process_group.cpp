/*
 * Ties the life of a child's run to a movable handle: a group number above zero marks a run still
 * to be ended, and -1 marks none.
 */
#include "platform/process_group.hpp"

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "platform/tool_descendants.hpp"

namespace velloquin::platform {

KillOnCloseJob& KillOnCloseJob::operator=(KillOnCloseJob&& other) noexcept {
  if (this != &other) {
    // The run held so far is ended first: once group_ is overwritten, nothing here could name it
    // any more.
    close();
    group_ = other.group_;
    other.group_ = -1;
    mark_ = std::move(other.mark_);
  }
  return *this;
}

void KillOnCloseJob::close() noexcept {
  if (group_ > 0) end_run_descendants(group_, mark_);
  group_ = -1;
}

IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child) {
  if (!child.holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  const pid_t group = ::getpgid(child.pid());
  if (group < 0) return io_fail_last();
  if (group != child.pid()) {
    return io_fail(error::IoError::with_message(error::IoErrorKind::other,
                                                "the child does not lead its own process group"));
  }
  return KillOnCloseJob(group, child.run_mark());
}

}  // namespace velloquin::platform
