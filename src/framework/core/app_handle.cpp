#include "framework/core/app_handle.hpp"

#include "framework/core/app_core.hpp"
#include "framework/core/invoke_call.hpp"

namespace velloquin::framework {

EmitResult AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  return core_->events.emit(event, payload_json);
}

ListenerId AppHandle::listen(EventListener listener) const {
  return core_->events.listen(std::move(listener));
}

bool AppHandle::unlisten(ListenerId id) const {
  return core_->events.unlisten(id);
}

Executor& AppHandle::runtime() const {
  return *core_->runtime;
}

const std::vector<Extension>& AppHandle::extensions() const {
  return core_->extensions;
}

std::shared_ptr<void> AppHandle::find_state(std::type_index type) const {
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

void AppHandle::dispatch(std::string command, InvokePayload payload, ReplySink sink) const {
  ReplyChannel reply(command, std::move(sink));
  core_->bridge.dispatch(InvokeCall{std::move(command), std::move(payload), std::move(reply), *this});
}

void AppHandle::dispatch_message(std::string command, std::string_view args_json, ReplySink sink) const {
  ReplyChannel reply(command, std::move(sink));
  core_->bridge.dispatch_message(std::move(command), args_json, std::move(reply), *this);
}

}  // namespace velloquin::framework
