/*
 * Turns the window configuration into a GTK top-level window in two steps. create_main_window()
 * sets size, position, colours and window manager hints on a window that is not yet realized,
 * which the visual and the functions hint depend on. The caller then adds the content, and
 * show_main_window() applies the maximised and full-screen states and shows it all. The window's
 * content must be added before the second step to be shown with it.
 */
#include "framework/gtk/main_window.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtk/gtk.h>

namespace velloquin::framework::gtk {
namespace {

constexpr const char* kWindowStyleClass = "velloquin-window";

gint logical(double value) {
  return static_cast<gint>(std::lround(value));
}

// GTK paints a window with its theme's colour until a child covers it; the
// configured colour replaces it, so that nothing white shows before the page paints.
void apply_background(GtkWidget* widget, const config::Rgba& colour) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_add_class(style, kWindowStyleClass);
  GtkCssProvider* provider = gtk_css_provider_new();
  // CSS wants alpha from 0 to 1, so 128 is written as 0.501961. The fmt library uses a decimal
  // point here whatever the locale, which CSS requires.
  const std::string css =
      fmt::format("window.{} {{ background-color: rgba({}, {}, {}, {:.6f}); }}", kWindowStyleClass,
                  colour.red, colour.green, colour.blue, colour.alpha / 255.0);
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider, so ours is dropped here.
  g_object_unref(provider);
}

// GTK reads only the fields whose hint bit is set. A bound that is not configured stays zero in
// the structure and is ignored, rather than limiting the window to zero.
void apply_size_bounds(GtkWindow* window, const config::WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_size) {
    geometry.min_width = logical(config.min_size->width);
    geometry.min_height = logical(config.min_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_size) {
    geometry.max_width = logical(config.max_size->width);
    geometry.max_height = logical(config.max_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// GTK 3 has no setter for these two; the window manager learns them from the
// functions hint once the window exists.
void on_realize_functions(GtkWidget* widget, gpointer data) {
  // The bits travel inside the data pointer itself, so there is nothing to allocate or free.
  const auto functions = static_cast<GdkWMFunction>(GPOINTER_TO_INT(data));
  gdk_window_set_functions(gtk_widget_get_window(widget), functions);
}

void apply_functions(GtkWidget* widget, const config::WindowConfig& config) {
  // With both functions allowed no hint is sent, and the window manager keeps its defaults.
  if (config.maximizable && config.minimizable) return;
  // With GDK_FUNC_ALL set, the other bits name the functions taken away.
  int functions = GDK_FUNC_ALL;
  // For example, a window that may be minimised but not maximised gets ALL | MAXIMIZE, which means
  // everything except maximising.
  if (!config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (!config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  g_signal_connect(widget, "realize", G_CALLBACK(on_realize_functions), GINT_TO_POINTER(functions));
}

void apply_transparency(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  // A visual takes effect when the window is realized, so it must be chosen before then. A screen
  // without an RGBA visual leaves the window with its default one.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
  gtk_widget_set_app_paintable(widget, TRUE);
}

}  // namespace

GtkWidget* create_main_window(const config::WindowConfig& config) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logical(config.size.width), logical(config.size.height));
  apply_size_bounds(window, config);
  // A configured coordinate wins over centring, and a missing one counts as 0: with only x = 100
  // the window is moved to (100, 0). With neither coordinate nor centring, the window manager
  // places it.
  if (config.center && !config.x && !config.y) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x || config.y) {
    gtk_window_move(window, logical(config.x.value_or(0)), logical(config.y.value_or(0)));
  }
  if (config.background_color) apply_background(widget, *config.background_color);

  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_accept_focus(window, config.focusable);
  // A window that cannot take focus must not ask for it on appearing, so both settings are needed.
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  apply_functions(widget, config);
  if (config.transparent) apply_transparency(widget);
  if (config.theme) {
    // This setting belongs to the whole process, so it also changes GTK dialogs and menus. Without
    // a configured theme the user's own preference stays.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *config.theme == config::Theme::dark ? TRUE : FALSE, nullptr);
  }
  return widget;
}

void show_main_window(GtkWidget* widget, const config::WindowConfig& config) {
  GtkWindow* window = GTK_WINDOW(widget);
  // GTK remembers both requests for a window that is not yet on screen, so it can appear in the
  // right state at once. They are made even for a window that stays hidden, and then hold for when
  // it is first shown.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (!config.visible) return;
  gtk_widget_show_all(widget);
  if (config.focus) gtk_window_present(window);
}

}  // namespace velloquin::framework::gtk
