#include "commands/async_wrapper.hpp"

namespace velloquin::commands {

AppError join_failure_error(std::string_view message, framework::JoinFailure&& failure) {
  return error::app_error_with_detail_string(ErrorCode::internal, message, std::move(failure.text));
}

JobRelease& JobRelease::operator=(JobRelease&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    job_id_ = std::move(other.job_id_);
  }
  return *this;
}

void JobRelease::release() noexcept {
  if (!state_) return;
  std::shared_ptr<state::AppState> state = std::move(state_);
  try {
    state->unregister_job(job_id_);
  } catch (...) {
    // Only a failing mutex could get here; the registry then has nothing more to give.
  }
}

}  // namespace velloquin::commands
