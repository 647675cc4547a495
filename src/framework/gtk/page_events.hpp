#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/core/app_handle.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace velloquin::framework::gtk {

class PageGuard;

// Delivers the application's events to the page: it listens to every event, hands
// each one to the main thread and there runs one script that calls the page's
// listeners (registered with plugin:event|listen for this web view) that hear it.
// Events are delivered only while the application's own page is shown; a page of
// another origin hears nothing. Built and destroyed on the main
// thread; after it is destroyed nothing reaches the web view any more, even events
// already on their way.
class PageEvents {
 public:
  PageEvents(WebKitWebView* web_view, const PageGuard& guard, AppHandle app, std::string webview_label);
  ~PageEvents();
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

 private:
  struct Target;
  // Only this holds it; the tasks on their way to the main thread hold weak handles.
  std::shared_ptr<Target> target_;
  std::shared_ptr<std::atomic<bool>> closed_;
  AppHandle app_;
  ListenerId listener_ = 0;
};

}  // namespace velloquin::framework::gtk
