#pragma once

#include <optional>

#include "platform/process/child_process.hpp"
#include "platform/io_result.hpp"
#include "platform/process/kill_on_close_job.hpp"

namespace velloquin::process_supervisor {

// Owns the running child of one supervised run and the job it belongs to.
//
// Releasing it (on every way out of a run, a fault included) closes the job, which ends every
// process of the child's run, and then reaps the child, which returns once all of them have ended.
// The job goes first because it is named by the child's pid, which is only ours until the child is
// reaped.
struct SupervisedChild {
  std::optional<platform::KillOnCloseJob> job;
  std::optional<platform::ChildProcess> child;

  SupervisedChild() = default;
  SupervisedChild(SupervisedChild&&) = default;
  SupervisedChild& operator=(SupervisedChild&&) = delete;
  ~SupervisedChild();

  void close_job() noexcept;
};

// Stops the held child and reaps it: nothing held, or a child that has already exited (reaped now),
// is a success; otherwise its run is ended and waited for without a time limit. The child is gone from
// `supervised` afterwards, whatever the outcome.
platform::IoStatus terminate_supervised_child(SupervisedChild& supervised);

// Reaps the held child, waiting without a time limit, and gives its exit status. The child is gone
// from `supervised` afterwards, whatever the outcome.
platform::IoResult<platform::ExitStatus> wait_supervised_child(SupervisedChild& supervised);

}  // namespace velloquin::process_supervisor
