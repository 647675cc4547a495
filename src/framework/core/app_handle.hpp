#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/core/access/call_origin.hpp"
#include "framework/core/event_hub.hpp"
#include "framework/core/extension.hpp"
#include "framework/core/invoke_payload.hpp"
#include "framework/core/reply_channel.hpp"

namespace velloquin::framework {

class Executor;
class Opener;
class PageListeners;
class ResourceTable;
struct Context;

namespace detail {
struct AppCore;
}

// A shared handle to the running application: cheap to copy, usable from any
// thread. Only a built application hands them out.
class AppHandle {
 public:
  // Sends an event to every listener; gives the first failed send.
  EmitResult emit(std::string_view event, std::string_view payload_json) const;
  EmitResult emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json) const;
  ListenerId listen(EventListener listener) const;
  ListenerId listen_targeted(TargetedListener listener) const;
  bool unlisten(ListenerId id) const;

  // The state registered with Builder::manage for T, or null when none was.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(find_state(std::type_index(typeid(T))));
  }

  // The runtime on which the asynchronous commands run.
  Executor& runtime() const;

  const std::vector<Extension>& extensions() const;

  // What the application was built with (Builder::context), or null.
  const Context* context() const;
  // The shell-opener service (Builder::opener); without one, every call fails.
  const Opener& opener() const;
  // The pages' event listeners and resources, per application.
  PageListeners& page_listeners() const;
  ResourceTable& resources() const;

  // The command bridge, for front ends: makes the call's reply channel around the
  // sink, checks the call's origin against the permissions, and hands it to its
  // framework command or to the installed command handler, answering a call the
  // handler does not take with "Command <name> not found". The sink receives exactly
  // one reply, possibly on another thread and after this returns. Without an origin
  // the call counts as local content of no labelled window.
  void dispatch(std::string command, InvokePayload payload, ReplySink sink) const;
  void dispatch(CallOrigin origin, std::string command, InvokePayload payload, ReplySink sink) const;
  // The same for a message whose arguments are JSON text, read by the installed
  // payload parser; a text it cannot read is answered with a plain-text reason.
  void dispatch_message(std::string command, std::string_view args_json, ReplySink sink) const;
  void dispatch_message(CallOrigin origin, std::string command, std::string_view args_json, ReplySink sink) const;

  friend bool operator==(const AppHandle& a, const AppHandle& b) { return a.core_ == b.core_; }

 private:
  friend class Builder;
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<void> find_state(std::type_index type) const;

  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace velloquin::framework
