#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/event_target.hpp"

namespace velloquin::framework {

// The event listeners that the pages have registered (with event|listen), per web view. A
// listener is the page's own callback, named by a handler number of the page's choosing;
// the native side only records which events go to which handlers. Every operation may be
// called from any thread.
class PageListeners {
 public:
  // Registers a handler for an event and answers the listener's id, unique in the process.
  std::uint64_t add(std::string_view webview, std::string event, EventTarget target, std::uint64_t handler);

  // False when the web view has no listener of that event with that id.
  bool remove(std::string_view webview, std::string_view event, std::uint64_t id);

  // Every listener of a web view goes, as when its page is replaced.
  void clear(std::string_view webview);

  // The listeners of a web view that hear this emission, in the order they were added.
  struct Delivery {
    std::uint64_t id;
    std::uint64_t handler;
  };
  std::vector<Delivery> deliveries(std::string_view webview, std::string_view event,
                                   const EventTarget& emitted) const;

  std::size_t size() const;

 private:
  struct Entry {
    std::string webview;
    std::string event;
    EventTarget target;
    std::uint64_t id;
    std::uint64_t handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 1;
};

// Whether a text may name an event: not empty, and only ASCII letters, digits, '-', '/',
// ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace velloquin::framework
