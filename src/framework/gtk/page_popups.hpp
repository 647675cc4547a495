#pragma once

#include "framework/core/app_handle.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace velloquin::framework::gtk {

// What the two framework extensions change in how the web view behaves:
// - a left click on a web, e-mail or telephone link (http, https, mailto, tel) that would
//   open a new window (its target is a new window, or Ctrl or Shift is held), without Alt
//   or the system key, goes to the system opener and the web view stays as it is; no new
//   view is ever made for the page, whatever asks for one;
// - the page's own alert and confirm boxes are shown as native message dialogs over the
//   window, without blocking the loop.
// Main thread only; connected for the web view's lifetime.
void connect_page_popups(WebKitWebView* web_view, const AppHandle& app, bool open_new_window_links);

}  // namespace velloquin::framework::gtk
