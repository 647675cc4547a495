#include "framework/gtk/page_events.hpp"

#include <atomic>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/core/page_listeners.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/page_guard.hpp"
#include "framework/web/page_scripts.hpp"

namespace velloquin::framework::gtk {

struct PageEvents::Target {
  WebKitWebView* web_view;
  const PageGuard& guard;
  std::string label;
};

namespace {

constexpr const char* kWindowClosed = "The window is closed.";

}  // namespace

PageEvents::PageEvents(WebKitWebView* web_view, const PageGuard& guard, AppHandle app, std::string webview_label)
    : target_(std::make_shared<Target>(Target{web_view, guard, std::move(webview_label)})), app_(std::move(app)) {
  // Set once the target is gone, so that later events fail at once instead of being queued.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  closed_ = closed;
  std::weak_ptr<Target> weak = target_;
  listener_ = app_.listen_targeted([weak, closed, app = app_](const EventTarget& to, std::string_view event,
                                                                 std::string_view payload) -> EmitResult {
    if (closed->load(std::memory_order_acquire)) return std::unexpected(std::string(kWindowClosed));
    run_on_main_thread([weak, app, to, event = std::string(event), payload = std::string(payload)] {
      const std::shared_ptr<Target> target = weak.lock();
      if (!target || !target->guard.application_page_shown()) return;
      // Asked here, on the thread that clears them when the page goes, so an event never
      // reaches a handler number of a page that has been replaced.
      const auto deliveries = app.page_listeners().deliveries(target->label, event, to);
      if (deliveries.empty()) return;
      const std::string script = web::event_script(event, deliveries, payload);
      webkit_web_view_evaluate_javascript(target->web_view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
    return {};
  });
}

PageEvents::~PageEvents() {
  closed_->store(true, std::memory_order_release);
  app_.unlisten(listener_);
  target_.reset();
}

}  // namespace velloquin::framework::gtk
