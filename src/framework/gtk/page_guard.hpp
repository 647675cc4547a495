#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace velloquin::framework::gtk {

// Tells whether the document that the web view shows now belongs to the
// application's own interface. The web view hands script messages over without
// saying which page sent them, so the bridge and the events ask this instead: it
// follows the main frame's loads and trusts a document only from the moment it is
// committed with the application's origin until the next load starts. While a load is
// in progress nothing is trusted, since the outgoing page can still run. Main thread
// only; it must not outlive the web view.
class PageGuard {
 public:
  // `replaced` runs when another document has committed in place of the shown one: what the
  // old page registered dies with it. A load that ends before it commits replaces nothing.
  PageGuard(WebKitWebView* web_view, std::optional<std::string> application_origin,
            std::function<void()> replaced = nullptr);
  ~PageGuard();
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;

  bool application_page_shown() const { return !loading_ && committed_is_application_; }

 private:
  static void on_load_changed(WebKitWebView* web_view, int load_event, void* self);
  void committed(const char* uri);

  WebKitWebView* web_view_;
  std::optional<std::string> application_origin_;
  std::function<void()> replaced_;
  unsigned long handler_ = 0;
  bool loading_ = false;
  bool committed_is_application_ = false;
};

}  // namespace velloquin::framework::gtk
