#include "framework/gtk/load_failure.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "config/url.hpp"
#include "framework/web/load_failure_page.hpp"
#include "framework/web/page_origin.hpp"

namespace velloquin::framework::gtk {
namespace {

// The wait begins only after a probe has ended. An address that refuses at once is tried about
// every second; one that stays silent until the time-out takes about 2 + 1 = 3 seconds a round.
constexpr guint kRetrySeconds = 1;
constexpr guint kProbeTimeoutSeconds = 2;

}  // namespace

LoadFailurePage::LoadFailurePage(WebKitWebView* web_view, std::optional<std::string> application_origin,
                                 config::Rgba background)
    : web_view_(web_view), application_origin_(std::move(application_origin)), background_(background) {
  failed_handler_ = g_signal_connect(web_view_, "load-failed", G_CALLBACK(&LoadFailurePage::on_load_failed), this);
  changed_handler_ = g_signal_connect(web_view_, "load-changed", G_CALLBACK(&LoadFailurePage::on_load_changed), this);
}

LoadFailurePage::~LoadFailurePage() {
  stop_probing();
  g_signal_handler_disconnect(web_view_, failed_handler_);
  g_signal_handler_disconnect(web_view_, changed_handler_);
}

int LoadFailurePage::on_load_failed(WebKitWebView* web_view, int, const char* uri, void* error_value, void* self) {
  auto* page = static_cast<LoadFailurePage*>(self);
  const auto* error = static_cast<const GError*>(error_value);
  // A load that was stopped or replaced (also by our own navigation policy) did not fail.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  // FALSE leaves the failure to WebKit's own handling, as for pages of a foreign origin or when
  // the application has no origin.
  if (uri == nullptr || !page->application_origin_) return FALSE;
  const auto origin = web::origin_of(uri);
  if (!origin || *origin != *page->application_origin_) return FALSE;
  page->failed_address_ = uri;
  page->showing_ours_ = true;
  const std::string html = web::load_failure_page(uri, error != nullptr ? error->message : "", page->background_);
  webkit_web_view_load_alternate_html(web_view, html.c_str(), uri, uri);
  page->schedule_probe();
  return TRUE;
}

void LoadFailurePage::on_load_changed(WebKitWebView*, int load_event, void* self) {
  auto* page = static_cast<LoadFailurePage*>(self);
  if (static_cast<WebKitLoadEvent>(load_event) != WEBKIT_LOAD_COMMITTED) return;
  // Our own page committing keeps the probe going; any other page ends it.
  if (page->showing_ours_) {
    // The mark is good for one commit. If a later reload succeeds, its commit finds the mark
    // cleared and ends the probing; if it fails, on_load_failed sets the mark again.
    page->showing_ours_ = false;
    return;
  }
  page->failed_address_.clear();
  page->stop_probing();
}

void LoadFailurePage::schedule_probe() {
  // At most one timer or one probe is under way. A further failure in the meantime joins the
  // running cycle.
  if (retry_source_ != 0 || probe_ != nullptr) return;
  retry_source_ = g_timeout_add_seconds(kRetrySeconds, reinterpret_cast<GSourceFunc>(&LoadFailurePage::on_retry), this);
}

int LoadFailurePage::on_retry(void* self) {
  auto* page = static_cast<LoadFailurePage*>(self);
  // Returning G_SOURCE_REMOVE ends this timer, so its id is forgotten first; otherwise
  // stop_probing() would try to remove a source that no longer exists.
  page->retry_source_ = 0;
  const auto address = config::parse_absolute_url(page->failed_address_);
  if (!address) return G_SOURCE_REMOVE;
  page->probe_ = g_cancellable_new();
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kProbeTimeoutSeconds);
  const guint16 port = address->effective_port().value_or(80);
  g_socket_client_connect_to_host_async(client, address->host.c_str(), port, page->probe_,
                                        reinterpret_cast<GAsyncReadyCallback>(&LoadFailurePage::on_probed), page);
  // The pending operation keeps its own reference to the client, so ours can go at once.
  g_object_unref(client);
  return G_SOURCE_REMOVE;
}

void LoadFailurePage::on_probed(void* client, void* result, void* self) {
  GError* error = nullptr;
  GSocketConnection* connection = g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(client),
                                                                         G_ASYNC_RESULT(result), &error);
  // Cancelled: the page object may be gone, so nothing of it is touched.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  auto* page = static_cast<LoadFailurePage*>(self);
  // With the finished probe cleared, schedule_probe() is free to arm the timer again.
  g_clear_object(&page->probe_);
  if (connection == nullptr) {
    g_clear_error(&error);
    page->schedule_probe();
    return;
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
  // The connection proved only that something listens there. The failed address is kept until the
  // new page commits, so shown() stays true during this load, and another failure starts the cycle
  // again.
  webkit_web_view_load_uri(page->web_view_, page->failed_address_.c_str());
}

void LoadFailurePage::stop_probing() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  if (probe_ != nullptr) {
    // A cancelled probe still calls on_probed later, with the cancelled error, and that path
    // returns without touching this object.
    g_cancellable_cancel(probe_);
    g_clear_object(&probe_);
  }
}

}  // namespace velloquin::framework::gtk
