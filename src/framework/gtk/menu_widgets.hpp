#pragma once

#include "framework/gtk/menu_actions.hpp"
#include "framework/web/menu/menu_entry.hpp"

typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkMenuShell GtkMenuShell;
typedef struct _GtkWidget GtkWidget;

namespace velloquin::framework::gtk {

// Fills the shell (a menu bar or a menu) with widgets for the menu's items, as they are now:
// their labels, states, icons and accelerators, with submenus under them. A chosen item
// goes to the actions, which must outlive the widgets. With an accelerator group (the
// window's), the items' accelerators also work from the keyboard. Main thread only.
void fill_menu_shell(GtkMenuShell* shell, const web::MenuEntry& menu, MenuActions& actions,
                     GtkAccelGroup* accelerators);

// A new menu (a floating widget) holding the menu's items.
GtkWidget* new_menu_of(const web::MenuEntry& menu, MenuActions& actions, GtkAccelGroup* accelerators);

}  // namespace velloquin::framework::gtk
