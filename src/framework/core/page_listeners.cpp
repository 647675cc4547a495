/*
 * Keeps the event listeners registered by pages in one list shared by the web views, guarded by a
 * mutex. An emission asks for the deliveries of one web view, which are picked by exact event name
 * and by target_reaches.
 */
#include "framework/core/page_listeners.hpp"

#include <algorithm>

namespace velloquin::framework {

// ASCII only and independent of the locale; an empty name is refused.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::uint64_t PageListeners::add(std::string_view webview, std::string event, EventTarget target,
                                 std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  // Ids come from one counter across all web views, and removal does not free them for reuse.
  const std::uint64_t id = next_id_++;
  entries_.push_back(Entry{std::string(webview), std::move(event), std::move(target), id, handler});
  return id;
}

bool PageListeners::remove(std::string_view webview, std::string_view event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // The id alone would identify the entry; requiring the web view too keeps one page from
    // removing another's listener.
    return e.id == id && e.webview == webview && e.event == event;
  });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void PageListeners::clear(std::string_view webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.webview == webview; });
}

std::vector<PageListeners::Delivery> PageListeners::deliveries(std::string_view webview, std::string_view event,
                                                               const EventTarget& emitted) const {
  std::vector<Delivery> out;
  // Matches are copied out in registration order, so the caller can deliver them without holding
  // the lock.
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_) {
    if (e.webview == webview && e.event == event && target_reaches(emitted, e.target))
      out.push_back(Delivery{e.id, e.handler});
  }
  return out;
}

std::size_t PageListeners::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velloquin::framework
