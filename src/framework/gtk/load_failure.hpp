#pragma once

#include <optional>
#include <string>

#include "config/app_config.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

namespace velloquin::framework::gtk {

// When a page of the application's origin cannot be loaded (nothing answers at the
// development address), the web view shows a page of our own in its place, under the same
// address, so that Reload in the context menu tries the address again. Meanwhile the address
// is tried once a second, and the page is loaded as soon as something answers there. Main
// thread only; it must not outlive the web view.
class LoadFailurePage {
 public:
  LoadFailurePage(WebKitWebView* web_view, std::optional<std::string> application_origin, config::Rgba background);
  ~LoadFailurePage();
  LoadFailurePage(const LoadFailurePage&) = delete;
  LoadFailurePage& operator=(const LoadFailurePage&) = delete;

  // Whether our page stands in for the interface now.
  bool shown() const { return !failed_address_.empty(); }

 private:
  static int on_load_failed(WebKitWebView* web_view, int load_event, const char* uri, void* error, void* self);
  static void on_load_changed(WebKitWebView* web_view, int load_event, void* self);
  static int on_retry(void* self);
  static void on_probed(void* client, void* result, void* self);
  void schedule_probe();
  void stop_probing();

  WebKitWebView* web_view_;
  std::optional<std::string> application_origin_;
  config::Rgba background_;
  unsigned long failed_handler_ = 0;
  unsigned long changed_handler_ = 0;
  // The address that could not be loaded while our page stands in for it.
  std::string failed_address_;
  bool showing_ours_ = false;
  unsigned retry_source_ = 0;
  GCancellable* probe_ = nullptr;
};

}  // namespace velloquin::framework::gtk
