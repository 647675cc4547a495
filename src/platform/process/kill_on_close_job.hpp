#pragma once

#include "platform/process/child_process.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// The kill-on-close job of one tool run: closing it asks the run's reaper to end the tool and every
// process the run started, whatever session, group or environment it took (tool_reaper.hpp); the
// reaper exits once all of them have ended, so reaping the ChildProcess afterwards waits for exactly
// that. Closing happens once; later closes do nothing.
//
// The job is named by the reaper's pid, which stays reserved only until the reaper is reaped, so the
// job must be closed while the ChildProcess still holds it. Those who keep both close the job first
// and reap second.
class KillOnCloseJob {
 public:
  KillOnCloseJob() noexcept = default;
  KillOnCloseJob(KillOnCloseJob&& other) noexcept : reaper_(other.reaper_) { other.reaper_ = -1; }
  KillOnCloseJob& operator=(KillOnCloseJob&& other) noexcept;
  KillOnCloseJob(const KillOnCloseJob&) = delete;
  KillOnCloseJob& operator=(const KillOnCloseJob&) = delete;
  ~KillOnCloseJob() { close(); }

  bool is_open() const noexcept { return reaper_ > 0; }
  void close() noexcept;

 private:
  friend IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child);
  explicit KillOnCloseJob(int reaper) noexcept : reaper_(reaper) {}

  int reaper_ = -1;
};

// The job of a run that start_child_process started: every process of the run is in it from the
// start, since the reaper starts the tool. Fails (ECHILD) when the child holds no process.
IoResult<KillOnCloseJob> assign_kill_on_close_job(const ChildProcess& child);

}  // namespace velloquin::platform
