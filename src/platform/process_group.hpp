#pragma once

#include <string>

#include "platform/child_process.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// The process group that a child leads, used as a kill-on-close job: closing it ends every process
// still in the group, and every other descendant of the child's run, also one that started a
// session of its own (end_run_descendants). Closing happens once; later closes do nothing.
//
// The group is named by its leader's pid, which stays reserved only until the leader is reaped, so
// the job must be closed while the ChildProcess still holds the leader. Those who keep both close the
// job first and reap second.
class KillOnCloseJob {
 public:
  KillOnCloseJob() noexcept = default;
  KillOnCloseJob(KillOnCloseJob&& other) noexcept : group_(other.group_), mark_(std::move(other.mark_)) {
    other.group_ = -1;
  }
  KillOnCloseJob& operator=(KillOnCloseJob&& other) noexcept;
  KillOnCloseJob(const KillOnCloseJob&) = delete;
  KillOnCloseJob& operator=(const KillOnCloseJob&) = delete;
  ~KillOnCloseJob() { close(); }

  bool is_open() const noexcept { return group_ > 0; }
  void close() noexcept;

 private:
  friend IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child);
  KillOnCloseJob(int group, std::string mark) noexcept : group_(group), mark_(std::move(mark)) {}

  int group_ = -1;
  std::string mark_;
};

// The job of a child that start_child_process started: its own process group, which it joined before
// running the program. Fails (with the system's error) when the child holds no process or does not
// lead its group.
IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child);

}  // namespace velloquin::platform
