/*
 * Gives each handle its behaviour by forwarding to the one AppCore that its copies share, so a
 * listener or resource added through one copy is seen through the others. Events go to the core's
 * hub and calls to its bridge, each call with a reply channel made here around the caller's sink.
 */
#include "framework/core/app_handle.hpp"

#include "framework/core/app_core.hpp"
#include "framework/core/invoke_call.hpp"

namespace velloquin::framework {

EmitResult AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  return core_->events.emit(event, payload_json);
}

EmitResult AppHandle::emit_to(const EventTarget& target, std::string_view event,
                              std::string_view payload_json) const {
  return core_->events.emit_to(target, event, payload_json);
}

ListenerId AppHandle::listen(EventListener listener) const {
  return core_->events.listen(std::move(listener));
}

ListenerId AppHandle::listen_targeted(TargetedListener listener) const {
  return core_->events.listen_targeted(std::move(listener));
}

// Borrowed from the core: the pointer stays good only while some handle keeps that core alive.
const Context* AppHandle::context() const {
  return core_->context.get();
}

const Opener& AppHandle::opener() const {
  return core_->opener;
}

PageListeners& AppHandle::page_listeners() const {
  return core_->page_listeners;
}

ResourceTable& AppHandle::resources() const {
  return core_->resources;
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

// The lookup is by exact type: a state managed as a derived class is not found under its base. A
// null result passes through the cast in state<T>() as null.
std::shared_ptr<void> AppHandle::find_state(std::type_index type) const {
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

void AppHandle::dispatch(std::string command, InvokePayload payload, ReplySink sink) const {
  dispatch(CallOrigin{}, std::move(command), std::move(payload), std::move(sink));
}

void AppHandle::dispatch(CallOrigin origin, std::string command, InvokePayload payload, ReplySink sink) const {
  // The channel takes the command name first, because the next statement moves the string away.
  ReplyChannel reply(command, std::move(sink));
  core_->bridge.dispatch(
      InvokeCall{std::move(command), std::move(payload), std::move(reply), *this, std::move(origin)});
}

void AppHandle::dispatch_message(std::string command, std::string_view args_json, ReplySink sink) const {
  dispatch_message(CallOrigin{}, std::move(command), args_json, std::move(sink));
}

void AppHandle::dispatch_message(CallOrigin origin, std::string command, std::string_view args_json,
                                 ReplySink sink) const {
  // The channel exists before the arguments are read, so a refusal or an unreadable text can be
  // answered through it.
  ReplyChannel reply(command, std::move(sink));
  core_->bridge.dispatch_message(std::move(command), args_json, std::move(reply), *this, std::move(origin));
}

}  // namespace velloquin::framework
