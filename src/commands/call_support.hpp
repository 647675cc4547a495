#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "framework/core/invoke_call.hpp"
#include "json/value.hpp"
#include "model/binding/bind_argument.hpp"
#include "state/app_state.hpp"

namespace velloquin::commands {

// The parsed arguments of a call, or null when the caller sent raw bytes: the form the
// argument binding takes.
inline const json::Value* argument_tree(const framework::InvokePayload& payload) {
  return std::get_if<json::Value>(&payload);
}

// The injected argument `state`. Start-up always registers AppState, so the failure is
// only met by an application assembled without it; it is answered like any other
// argument that cannot be read.
model::Bound<std::shared_ptr<state::AppState>> read_state(const framework::InvokeCall& call);

// A binding failure: the whole text as a JSON string, not the error object.
void answer_argument_error(const framework::ReplyChannel& reply, std::string text);

// A command's failure: the error object of the AppError.
void answer_error(const framework::ReplyChannel& reply, const AppError& error);

}  // namespace velloquin::commands
