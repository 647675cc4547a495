/*
 * Shared steps for command handlers: fetching the application state as a bindable value, and
 * rejecting a call with plain text or with an error object.
 */
#include "commands/call_support.hpp"

#include "error/app_error_json.hpp"

namespace velloquin::commands {

model::Bound<std::shared_ptr<state::AppState>> read_state(const framework::InvokeCall& call) {
  auto state = call.app.state<state::AppState>();
  // A null pointer becomes an error here, so a caller that has checked the result may dereference
  // it twice.
  if (!state) {
    return std::unexpected(
        model::invalid_args(call.command, "state", "the application state is not registered"));
  }
  return state;
}

void answer_argument_error(const framework::ReplyChannel& reply, std::string text) {
  reply.reject(json::Value(std::move(text)));
}

void answer_error(const framework::ReplyChannel& reply, const AppError& error) {
  reply.reject(error::app_error_to_json_value(error));
}

}  // namespace velloquin::commands
