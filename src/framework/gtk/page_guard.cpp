#include "framework/gtk/page_guard.hpp"

#include <webkit2/webkit2.h>

#include "framework/web/page_origin.hpp"

namespace velloquin::framework::gtk {

PageGuard::PageGuard(WebKitWebView* web_view, std::optional<std::string> application_origin,
                     std::function<void()> replaced)
    : web_view_(web_view), application_origin_(std::move(application_origin)), replaced_(std::move(replaced)) {
  handler_ = g_signal_connect(web_view_, "load-changed", G_CALLBACK(&PageGuard::on_load_changed), this);
}

PageGuard::~PageGuard() {
  if (handler_ != 0) g_signal_handler_disconnect(web_view_, handler_);
}

void PageGuard::on_load_changed(WebKitWebView* web_view, int load_event, void* self) {
  auto* guard = static_cast<PageGuard*>(self);
  switch (static_cast<WebKitLoadEvent>(load_event)) {
    case WEBKIT_LOAD_STARTED:
      // The shown document stays until the new one commits: a load stopped or refused before
      // that leaves it in place, with what it registered.
      guard->loading_ = true;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (guard->replaced_) guard->replaced_();
      guard->committed(webkit_web_view_get_uri(web_view));
      guard->loading_ = false;
      break;
    case WEBKIT_LOAD_FINISHED:
      // Also the end of a load that failed before committing: the earlier document
      // stays, and so does the verdict on it.
      guard->loading_ = false;
      break;
  }
}

void PageGuard::committed(const char* uri) {
  committed_is_application_ = false;
  if (uri == nullptr || !application_origin_) return;
  const auto origin = web::origin_of(uri);
  committed_is_application_ = origin && *origin == *application_origin_;
}

}  // namespace velloquin::framework::gtk
