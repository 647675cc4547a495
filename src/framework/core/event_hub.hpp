#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/event_target.hpp"

namespace velloquin::framework {

// The outcome of sending one event: nothing, or the reason it could not be sent.
using EmitResult = std::expected<void, std::string>;

// Receives every event: its name and its payload as compact JSON text. It may be
// called from any thread and from several at once.
using EventListener = std::function<EmitResult(std::string_view event, std::string_view payload_json)>;

// The same, told whom the event is for as well.
using TargetedListener =
    std::function<EmitResult(const EventTarget& target, std::string_view event, std::string_view payload_json)>;

using ListenerId = std::uint64_t;

// The listeners of the application's events. Every operation may be called from
// any thread.
class EventHub {
 public:
  EventHub();
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A plain listener hears every event, whomever it is for.
  ListenerId listen(EventListener listener);
  ListenerId listen_targeted(TargetedListener listener);

  // After this returns, no new call reaches the listener and no earlier call is
  // still running in it; it waits for those. Called from inside a listener call
  // (of any listener) it does not wait, since that could wait on itself or on a
  // listener waiting for this one. False when the id is not registered.
  bool unlisten(ListenerId id);

  // Sends the event to every listener registered when the call starts, in the
  // order they were registered; one that fails or throws does not keep the event
  // from the others. Gives the first failure, or success (also with no listener).
  EmitResult emit(std::string_view event, std::string_view payload_json) const;
  // The same for an event meant for `target`; each listener decides what it does with it.
  EmitResult emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json) const;

  std::size_t listener_count() const;

 private:
  struct Entry;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  ListenerId next_id_ = 1;
};

}  // namespace velloquin::framework
