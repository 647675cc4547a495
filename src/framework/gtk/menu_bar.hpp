#pragma once

#include "framework/gtk/menu_actions.hpp"
#include "framework/web/menu/menu_entry.hpp"

typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkWidget GtkWidget;

namespace velloquin::framework::gtk {

// The window's menu bar for the menu as it is now, in a holder (a floating widget) that goes
// above the web view. The bar has colours of its own, readable whatever the window's background
// and the theme: its labels, hovered, disabled or checked, stand out from it by at least 4.5:1.
// It never asks the window for more room than it has: a long label is ellipsized, and a bar
// wider than the window is clipped, so that the window keeps the size it was given. Main thread only.
GtkWidget* new_window_menu_bar(const web::MenuEntry& menu, MenuActions& actions, GtkAccelGroup* accelerators);

// The menu bar inside a holder that new_window_menu_bar made.
GtkWidget* menu_bar_in(GtkWidget* holder);

}  // namespace velloquin::framework::gtk
