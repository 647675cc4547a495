/*
 * Cancels a running job by its identifier on the calling thread, turning each failure into a
 * rejection and returning at once, so a call is answered once.
 */
#include "commands/cancel_job.hpp"

#include "commands/call_support.hpp"
#include "model/binding/bind_argument.hpp"

namespace velloquin::commands {

Result<bool> cancel_job_body(state::AppState& state, std::string job_id) {
  return state.signal_job_cancel(job_id);
}

void cancel_job_command(framework::InvokeCall call) {
  // Read before jobId, so a call failing on both is answered for the state.
  auto state = read_state(call);
  if (!state) {
    answer_argument_error(call.reply, std::move(state.error()));
    return;
  }
  auto job_id = model::bind_argument<std::string>(call.command, "jobId", argument_tree(call.payload));
  if (!job_id) {
    answer_argument_error(call.reply, std::move(job_id.error()));
    return;
  }
  // The local `state` holds a shared pointer, which keeps the AppState alive during the call.
  auto cancelled = cancel_job_body(**state, std::move(*job_id));
  if (!cancelled) {
    answer_error(call.reply, cancelled.error());
    return;
  }
  call.reply.resolve(*cancelled ? "true" : "false");
}

}  // namespace velloquin::commands
