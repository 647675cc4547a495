/*
 * Keeps a list of listeners and calls them on the emitting thread, in order of registration. The
 * hub's mutex guards only the list; each entry has its own mutex and call count, which let
 * unlisten() wait for running calls.
 */
#include "framework/core/event_hub.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <utility>

namespace velloquin::framework {

namespace {

// How many listener calls the current thread is inside of.
thread_local int tls_listener_depth = 0;

}  // namespace

struct EventHub::Entry {
  ListenerId id;
  TargetedListener listener;
  std::mutex mutex;
  std::condition_variable calls_done;
  std::size_t in_flight = 0;
  bool active = true;

  Entry(ListenerId i, TargetedListener l) : id(i), listener(std::move(l)) {}

  // Testing active and counting the call happen under one lock, so unlisten() either turns the
  // call away or sees it in in_flight.
  bool enter() {
    std::lock_guard lock(mutex);
    if (!active) return false;
    ++in_flight;
    return true;
  }

  void leave() {
    std::lock_guard lock(mutex);
    if (--in_flight == 0) calls_done.notify_all();
  }
};

EventHub::EventHub() = default;
EventHub::~EventHub() = default;

ListenerId EventHub::listen(EventListener listener) {
  // Wrapping an empty listener would make it look callable; passed on as null, it is registered
  // but skipped by emit_to().
  if (!listener) return listen_targeted(nullptr);
  return listen_targeted([plain = std::move(listener)](const EventTarget&, std::string_view event,
                                                       std::string_view payload) { return plain(event, payload); });
}

ListenerId EventHub::listen_targeted(TargetedListener listener) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  entries_.push_back(std::make_shared<Entry>(id, std::move(listener)));
  return id;
}

bool EventHub::unlisten(ListenerId id) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->id == id; });
    if (it == entries_.end()) return false;
    entry = std::move(*it);
    entries_.erase(it);
  }
  std::unique_lock lock(entry->mutex);
  entry->active = false;
  // Inside a listener there is no wait: one that removes itself has in_flight at 1 and would wait
  // for its own return. The call may then still be running when this returns.
  if (tls_listener_depth == 0) entry->calls_done.wait(lock, [&] { return entry->in_flight == 0; });
  return true;
}

EmitResult EventHub::emit(std::string_view event, std::string_view payload_json) const {
  return emit_to(EventTarget::any(), event, payload_json);
}

EmitResult EventHub::emit_to(const EventTarget& target, std::string_view event,
                             std::string_view payload_json) const {
  std::vector<std::shared_ptr<Entry>> snapshot;
  {
    std::lock_guard lock(mutex_);
    // Listeners run from a copy with the hub unlocked, so they may emit, listen or unlisten. One
    // added meanwhile misses this event; one removed is stopped by enter().
    snapshot = entries_;
  }
  EmitResult first = {};
  for (const auto& entry : snapshot) {
    if (!entry->enter()) continue;
    EmitResult sent;
    ++tls_listener_depth;
    try {
      // The target is passed along, not used to filter: each active listener gets the event.
      sent = entry->listener ? entry->listener(target, event, payload_json) : EmitResult{};
    } catch (const std::exception& e) {
      sent = std::unexpected(std::string("The event listener failed: ") + e.what());
    } catch (...) {
      sent = std::unexpected(std::string("The event listener failed."));
    }
    --tls_listener_depth;
    entry->leave();
    // A failure does not stop the round. If the second and third of three listeners fail, all
    // three run and the second's error is returned.
    if (!sent && first) first = std::move(sent);
  }
  return first;
}

std::size_t EventHub::listener_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velloquin::framework
