/*
 * Puts the menu models of the page on show as GTK widgets: a bar above the web view, a context
 * menu, and tray icons through TrayIcons. Setting or changing a menu stores the model and then
 * calls rebuild_bar, which discards the old bar and builds a new one from whatever shown() picks.
 * The widgets share one MenuActions, which attach() connects to the application. The box and bar
 * are borrowed from the window, so window_gone() has to be called when the window goes, or later
 * rebuilds would use dead pointers.
 */
#include "framework/gtk/desktop_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/menu_bar.hpp"
#include "framework/gtk/menu_widgets.hpp"

namespace velloquin::framework::gtk {

struct DesktopShell::Bar {
  std::shared_ptr<web::MenuEntry> window_menu;
  std::shared_ptr<web::MenuEntry> app_menu;
  // Inside the window while it exists: the box above the web view, the bar's holder in it.
  GtkWidget* box = nullptr;
  GtkWidget* bar = nullptr;
  GObjectRef<GtkAccelGroup> accelerators;
  // The context menu on show, or the last one.
  GObjectRef<GtkWidget> popup;

  // The window's own menu hides the application's; setting the window's to null brings the
  // application's back.
  const std::shared_ptr<web::MenuEntry>& shown() const { return window_menu ? window_menu : app_menu; }
};

namespace {

std::string no_window_text(std::string_view label) {
  return "There is no window labelled " + std::string(label) + ".";
}

}  // namespace

// The tray icons are built on actions_, so actions_ has to stay declared before trays_.
DesktopShell::DesktopShell(WindowState& window)
    : window_(window), actions_(window), bar_(std::make_unique<Bar>()), trays_(std::make_unique<TrayIcons>(actions_)) {}

DesktopShell::~DesktopShell() {
  // Only the popup is destroyed here, since the bar and its box belong to the window.
  if (bar_->popup) gtk_widget_destroy(bar_->popup.get());
}

void DesktopShell::attach(AppHandle app, const Context& context) {
  actions_.attach(std::move(app), context);
}

// The box and bar are just forgotten, because the window destroys its children itself. The menu
// models stay, so a later rebuild can still show them.
void DesktopShell::window_gone() {
  bar_->box = nullptr;
  bar_->bar = nullptr;
  if (bar_->popup) gtk_widget_destroy(bar_->popup.get());
  bar_->popup.reset();
}

void DesktopShell::post(std::move_only_function<void()> task) {
  run_on_main_thread(std::move(task));
}

void DesktopShell::menus_changed() {
  rebuild_bar();
  trays_->menus_changed();
}

void DesktopShell::rebuild_bar() {
  GtkWidget* window = window_.window;
  const std::shared_ptr<web::MenuEntry>& menu = bar_->shown();
  // Without a menu and without a box the window is left as it is. Without a menu but with a box
  // the work goes on, because an old bar may have to be removed.
  if (window == nullptr || window_.web_view == nullptr || (!menu && bar_->box == nullptr)) return;
  if (bar_->box == nullptr) {
    // The web view moves into a box, under the bar; it is only ever moved once.
    GtkWidget* view = GTK_WIDGET(window_.web_view);
    // Removing the view drops the window's reference, which may be the last one; this extra
    // reference keeps the view alive until the box holds it.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(window), view);
    bar_->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(bar_->box), view, TRUE, TRUE, 0);
    g_object_unref(view);
    gtk_container_add(GTK_CONTAINER(window), bar_->box);
    bar_->accelerators = GObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(window), bar_->accelerators.get());
  }
  // Destroying the bar also takes it out of the box, so the box never holds two.
  if (bar_->bar != nullptr) gtk_widget_destroy(bar_->bar);
  bar_->bar = nullptr;
  if (menu) {
    bar_->bar = new_window_menu_bar(*menu, actions_, bar_->accelerators.get());
    gtk_box_pack_start(GTK_BOX(bar_->box), bar_->bar, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(bar_->box);
}

std::expected<std::shared_ptr<web::MenuEntry>, std::string> DesktopShell::set_window_menu(
    std::string_view window, std::shared_ptr<web::MenuEntry> menu) {
  if (window_.window == nullptr || window != window_.config.label) return std::unexpected(no_window_text(window));
  // The exchange comes before the rebuild, which reads the new menu through shown(). A null menu
  // takes the window's own menu away.
  std::shared_ptr<web::MenuEntry> previous = std::exchange(bar_->window_menu, std::move(menu));
  rebuild_bar();
  return previous;
}

std::shared_ptr<web::MenuEntry> DesktopShell::set_app_menu(std::shared_ptr<web::MenuEntry> menu) {
  // The menu is kept even when there is no window yet or a window menu hides it; rebuild_bar then
  // shows nothing new.
  std::shared_ptr<web::MenuEntry> previous = std::exchange(bar_->app_menu, std::move(menu));
  rebuild_bar();
  return previous;
}

std::expected<void, std::string> DesktopShell::popup(std::shared_ptr<web::MenuEntry> menu, std::string_view window,
                                                     std::optional<web::LogicalPosition> at) {
  if (window_.window == nullptr || window_.web_view == nullptr || window != window_.config.label)
    return std::unexpected(no_window_text(window));
  GtkWidget* view = GTK_WIDGET(window_.web_view);
  // The surface is null until the view is realized, and a popup needs one to be placed against.
  GdkWindow* surface = gtk_widget_get_window(view);
  if (surface == nullptr) return std::unexpected("The window is not shown.");
  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    // A view without a surface of its own draws on its parent's, at its allocation.
    GtkAllocation area{0, 0, 0, 0};
    // With the view's allocation at (0, 30) on its parent's surface, a request for (10, 5) becomes
    // the point (10, 35). A view with its own surface keeps (10, 5).
    if (!gtk_widget_get_has_window(view)) gtk_widget_get_allocation(view, &area);
    point.x = area.x + static_cast<int>(at->x);
    point.y = area.y + static_cast<int>(at->y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::unexpected("There is no pointer to show the menu at.");
    // This position is already relative to the surface, so the view's allocation is not added.
    gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
  }
  if (bar_->popup) gtk_widget_destroy(bar_->popup.get());
  bar_->popup = GObjectRef<GtkWidget>::retain(new_menu_of(*menu, actions_, nullptr));
  gtk_menu_attach_to_widget(GTK_MENU(bar_->popup.get()), window_.window, nullptr);
  // The menu's top left corner is placed at the point. The call returns at once, so success means
  // that the menu was asked to open, not that an item was chosen.
  gtk_menu_popup_at_rect(GTK_MENU(bar_->popup.get()), surface, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return {};
}

std::expected<void, std::string> DesktopShell::show_tray(const std::shared_ptr<web::TrayIcon>& tray) {
  return trays_->show(tray);
}

std::expected<void, std::string> DesktopShell::update_tray(const web::TrayIcon& tray) {
  return trays_->update(tray);
}

void DesktopShell::remove_tray(const web::TrayIcon& tray) {
  trays_->remove(tray);
}

}  // namespace velloquin::framework::gtk
