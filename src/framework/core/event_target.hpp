#pragma once

#include <string>

namespace velloquin::framework {

// Whom an event is for, or which events a listener wants. `any` is everyone (as an
// emission) or every event (as a listener's target); `any_label` is whatever bears the
// label; `app` the application's native side; the others a window, a web view, or a web
// view that is its window's only content, by label.
struct EventTarget {
  enum class Kind : unsigned char { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;

  static EventTarget any() { return {}; }

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Whether a listener registered for `wanted` hears an event emitted to `emitted`: an
// event for everyone reaches every listener, a listener of every event hears every
// emission, and otherwise the labels must be equal and the kinds compatible (a window
// and a web view each also reach the web view window of the same label).
bool target_reaches(const EventTarget& emitted, const EventTarget& wanted);

}  // namespace velloquin::framework
