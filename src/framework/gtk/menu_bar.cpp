#include "framework/gtk/menu_bar.hpp"

#include <gtk/gtk.h>

#include "framework/gtk/menu_widgets.hpp"

namespace velloquin::framework::gtk {
namespace {

constexpr const char* kBarClass = "velloquin-menu-bar";

// GTK's default theme gives a menu bar no background of its own, so it showed the window's dark
// colour under the theme's dark labels. The bar paints its own ground instead; its popups keep
// the theme's look. Ground #161B22; labels #E6EDF3 (14.6:1), hovered #FFFFFF on #2D3440 (12.5:1),
// disabled #9AA4AF (6.8:1); a check box is drawn in its label's colour.
constexpr const char* kBarStyle = R"(
scrolledwindow.velloquin-menu-bar, scrolledwindow.velloquin-menu-bar > viewport {
  background: none; border: none; box-shadow: none; }
scrolledwindow.velloquin-menu-bar undershoot, scrolledwindow.velloquin-menu-bar overshoot {
  background: none; box-shadow: none; }
menubar.velloquin-menu-bar {
  background-color: #161B22; background-image: none; border: none; box-shadow: none; color: #E6EDF3; }
menubar.velloquin-menu-bar > menuitem {
  background-color: transparent; background-image: none; box-shadow: none; color: #E6EDF3; }
menubar.velloquin-menu-bar > menuitem:hover {
  background-color: #2D3440; box-shadow: none; color: #FFFFFF; }
menubar.velloquin-menu-bar > menuitem:disabled {
  background-color: transparent; box-shadow: none; color: #9AA4AF; }
menubar.velloquin-menu-bar > menuitem check {
  background-color: transparent; background-image: none; border: 1px solid currentColor; border-radius: 3px;
  box-shadow: none; color: inherit; -gtk-icon-shadow: none; }
)";

// Once for each screen: the rules only reach widgets that carry the bar's class.
void install_bar_style(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (screen == nullptr || g_object_get_data(G_OBJECT(screen), kBarClass) != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kBarStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data_full(G_OBJECT(screen), kBarClass, provider, g_object_unref);
}

void fit_labels(GtkWidget* widget, gpointer) {
  if (GTK_IS_LABEL(widget)) {
    // Its minimum width is then that of the ellipsis, and a line feed makes it no taller.
    gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(widget), TRUE);
  } else if (GTK_IS_CONTAINER(widget) && !GTK_IS_MENU(widget)) {
    gtk_container_foreach(GTK_CONTAINER(widget), fit_labels, nullptr);
  }
}

}  // namespace

GtkWidget* new_window_menu_bar(const web::MenuEntry& menu, MenuActions& actions,
                               GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), kBarClass);
  install_bar_style(bar);
  fill_menu_shell(GTK_MENU_SHELL(bar), menu, actions, accelerators);
  // Only the bar's own labels: the items of its popups have room of their own.
  gtk_container_foreach(GTK_CONTAINER(bar), fit_labels, nullptr);

  // Not as wide as the bar, but as tall: the window's width is the user's.
  GtkWidget* holder = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(holder), kBarClass);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(holder), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(holder), GTK_SHADOW_NONE);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(holder), FALSE);
  GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(viewport), bar);
  gtk_container_add(GTK_CONTAINER(holder), viewport);
  return holder;
}

GtkWidget* menu_bar_in(GtkWidget* holder) {
  GtkWidget* viewport = holder != nullptr ? gtk_bin_get_child(GTK_BIN(holder)) : nullptr;
  return viewport != nullptr ? gtk_bin_get_child(GTK_BIN(viewport)) : nullptr;
}

}  // namespace velloquin::framework::gtk
