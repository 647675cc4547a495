#pragma once

#include <string>

#include "config/app_config.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace velloquin::framework::gtk {

// The main window as the framework commands see it: null pointers before it is built and
// after it is gone. Main thread only.
struct WindowState {
  GtkWidget* window = nullptr;
  WebKitWebView* web_view = nullptr;
  config::WindowConfig config;
};

}  // namespace velloquin::framework::gtk
