/*
 * Maps job identifiers to cancel flags, so one thread can ask a job to stop while another runs it.
 * Registering claims an identifier until unregistering frees it for reuse.
 */
#include "state/job_registry.hpp"

namespace velloquin::state {
namespace {

AppError job_state_unavailable() {
  return error::new_app_error(ErrorCode::internal, kJobStateUnavailableMessage);
}

}  // namespace

Result<CancelFlag> JobRegistry::register_job(std::string_view job_id) {
  auto jobs = jobs_.lock();
  if (!jobs) return fail(job_state_unavailable());
  if (jobs->contains(job_id))
    return fail(error::new_app_error(ErrorCode::conflict, kJobAlreadyActiveMessage));
  CancelFlag flag;
  // The map's copy and the returned one share a single atomic, so a cancel through the map reaches
  // the job.
  jobs->emplace(std::string(job_id), flag);
  return flag;
}

void JobRegistry::unregister_job(std::string_view job_id) {
  auto jobs = jobs_.lock();
  if (!jobs) return;
  if (auto found = jobs->find(job_id); found != jobs->end()) jobs->erase(found);
}

Result<bool> JobRegistry::signal_job_cancel(std::string_view job_id) {
  auto jobs = jobs_.lock();
  if (!jobs) return fail(job_state_unavailable());
  auto found = jobs->find(job_id);
  if (found == jobs->end()) return false;
  found->second.cancel();
  return true;
}

}  // namespace velloquin::state
