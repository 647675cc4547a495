#include "process_supervisor/supervised_child.hpp"

#include <cerrno>

namespace velloquin::process_supervisor {

SupervisedChild::~SupervisedChild() {
  close_job();
  // Whatever is left is stopped and reaped by the child's own release.
  child.reset();
}

void SupervisedChild::close_job() noexcept {
  if (job) job->close();
  job.reset();
}

platform::IoStatus terminate_supervised_child(SupervisedChild& supervised) {
  if (!supervised.child) return {};
  platform::ChildProcess child = std::move(*supervised.child);
  supervised.child.reset();
  // On every failure below, dropping `child` still kills what it can and reaps it.
  auto exited = child.exit_status_now();
  if (!exited) return platform::io_fail(std::move(exited.error()));
  if (exited->has_value()) {
    (void)child.wait();
    return {};
  }
  if (auto killed = child.terminate(); !killed) return platform::io_fail(std::move(killed.error()));
  if (auto reaped = child.wait(); !reaped) return platform::io_fail(std::move(reaped.error()));
  return {};
}

platform::IoResult<platform::ExitStatus> wait_supervised_child(SupervisedChild& supervised) {
  if (!supervised.child) return platform::io_fail(error::IoError::from_errno(ECHILD));
  platform::ChildProcess child = std::move(*supervised.child);
  supervised.child.reset();
  return child.wait();
}

}  // namespace velloquin::process_supervisor
