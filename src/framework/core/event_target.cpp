/*
 * Matches an event's emitted target against a listener's wanted target, symmetrically: wildcard
 * kinds are settled first, then the application, then labels together with kinds.
 */
#include "framework/core/event_target.hpp"

namespace velloquin::framework {
namespace {

using Kind = EventTarget::Kind;

// Not transitive: a window meets a webview_window and so does a webview, yet window and webview do
// not meet.
bool kinds_meet(Kind a, Kind b) {
  if (a == b || a == Kind::any_label || b == Kind::any_label) return true;
  const auto window_like = [](Kind k) { return k == Kind::window || k == Kind::webview_window; };
  const auto webview_like = [](Kind k) { return k == Kind::webview || k == Kind::webview_window; };
  return (window_like(a) && window_like(b)) || (webview_like(a) && webview_like(b));
}

}  // namespace

bool target_reaches(const EventTarget& emitted, const EventTarget& wanted) {
  if (emitted.kind == Kind::any || wanted.kind == Kind::any) return true;
  // Labels play no part here, and any_label does not reach app.
  if (emitted.kind == Kind::app || wanted.kind == Kind::app) return emitted.kind == wanted.kind;
  return emitted.label == wanted.label && kinds_meet(emitted.kind, wanted.kind);
}

}  // namespace velloquin::framework
