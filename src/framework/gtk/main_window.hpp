#pragma once

#include "config/app_config.hpp"

typedef struct _GtkWidget GtkWidget;

namespace velloquin::framework::gtk {

// A top-level window set up as the configuration describes it: title, content size
// and its bounds, position, background colour and the window manager's hints. It is
// not shown yet. The caller owns it (destroy it with gtk_widget_destroy).
GtkWidget* create_main_window(const config::WindowConfig& window);

// Shows the window with its content, maximised, full-screen and focused as configured.
void show_main_window(GtkWidget* widget, const config::WindowConfig& window);

}  // namespace velloquin::framework::gtk
