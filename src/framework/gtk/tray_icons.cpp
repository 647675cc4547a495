#include "framework/gtk/tray_icons.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/menu_widgets.hpp"
#include "framework/gtk/pixbufs.hpp"
#include "framework/web/desktop_events.hpp"

namespace velloquin::framework::gtk {

// One icon on show and what it keeps on disk.
struct TrayIcons::Shown {
  std::weak_ptr<web::TrayIcon> tray;
  std::string name;
  AppIndicator* indicator = nullptr;
  GObjectRef<GtkWidget> menu;
  // The folder the pictures go into, made inside `base`, and the picture there now.
  std::string base;
  std::string folder;
  std::string picture;
  std::shared_ptr<const ImageResource> pictured;
  bool pictured_once = false;
  unsigned pictures = 0;
  const MenuActions* actions = nullptr;

  ~Shown() {
    if (indicator != nullptr) {
      g_signal_handlers_disconnect_by_data(indicator, this);
      g_object_unref(indicator);
    }
    if (menu) gtk_widget_destroy(menu.get());
    forget_folder();
  }

  void forget_folder();
};

namespace {

bool in_icon_search_path(GtkIconTheme* theme, const std::string& folder) {
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool found = false;
  for (gint i = 0; i < count && !found; ++i) found = folder == path[i];
  g_strfreev(path);
  return found;
}

// Where the desktop has no status-notifier watcher, AppIndicator shows the icon as a status icon of its
// own instead, some 100 ms after the icon is made. To do so it looks for the icon's folder in the default
// icon theme's search path, and reads past the end of that list when the folder is not in it (a sanitized
// build ends there). With the folder in the list, its search ends on it.
void add_to_icon_search_path(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme != nullptr && !in_icon_search_path(theme, folder))
    gtk_icon_theme_append_search_path(theme, folder.c_str());
}

void remove_from_icon_search_path(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr || !in_icon_search_path(theme, folder)) return;
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  std::vector<const gchar*> kept;
  for (gint i = 0; i < count; ++i) {
    if (folder != path[i]) kept.push_back(path[i]);
  }
  gtk_icon_theme_set_search_path(theme, kept.data(), static_cast<gint>(kept.size()));
  g_strfreev(path);
}

// The largest picture handed to the desktop; a tray shows a few dozen pixels at most.
constexpr int kLargestPictureSide = 256;

const char* direction_name(GdkScrollDirection direction) {
  switch (direction) {
    case GDK_SCROLL_UP: return "up";
    case GDK_SCROLL_DOWN: return "down";
    case GDK_SCROLL_LEFT: return "left";
    case GDK_SCROLL_RIGHT: return "right";
    default: return "up";
  }
}

void on_scroll(AppIndicator*, gint delta, GdkScrollDirection direction, gpointer data) {
  const auto* shown = static_cast<const TrayIcons::Shown*>(data);
  const auto tray = shown->tray.lock();
  if (!tray || !shown->actions->app()) return;
  (void)shown->actions->app()->emit(web::kTrayEvent, web::tray_scroll_payload(tray->id, delta, direction_name(direction)));
}

// An object path element of the status-notifier item: letters, digits and '_' only, and
// unique in the process whatever identifiers the page chose.
std::string indicator_name(unsigned serial) {
  return "velloquin_tray_" + std::to_string(serial);
}

std::string system_text(int error) {
  return std::strerror(error);
}

}  // namespace

void TrayIcons::Shown::forget_folder() {
  if (!picture.empty()) ::g_remove(picture.c_str());
  if (!folder.empty()) {
    remove_from_icon_search_path(folder);
    ::g_rmdir(folder.c_str());
  }
  picture.clear();
  folder.clear();
}

TrayIcons::TrayIcons(MenuActions& actions) : actions_(actions) {}

TrayIcons::~TrayIcons() {
  shown_.clear();
}

std::expected<void, std::string> TrayIcons::show(const std::shared_ptr<web::TrayIcon>& tray) {
  auto shown = std::make_unique<Shown>();
  shown->tray = tray;
  shown->actions = &actions_;
  shown->name = indicator_name(next_serial_++);
  shown->indicator = app_indicator_new(shown->name.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (shown->indicator == nullptr) return std::unexpected("The tray icon could not be created.");
  g_signal_connect(shown->indicator, "scroll-event", G_CALLBACK(on_scroll), shown.get());
  if (auto applied = apply(*shown, *tray); !applied) return applied;
  shown_.emplace(tray.get(), std::move(shown));
  return {};
}

std::expected<void, std::string> TrayIcons::update(const web::TrayIcon& tray) {
  const auto it = shown_.find(&tray);
  if (it == shown_.end()) return std::unexpected("The tray icon " + tray.id + " is not shown.");
  return apply(*it->second, tray);
}

void TrayIcons::remove(const web::TrayIcon& tray) {
  shown_.erase(&tray);
}

void TrayIcons::menus_changed() {
  for (auto& [key, shown] : shown_) {
    if (const auto tray = shown->tray.lock()) (void)apply(*shown, *tray);
  }
}

std::expected<void, std::string> TrayIcons::apply(Shown& shown, const web::TrayIcon& tray) {
  const std::string base = tray.temp_dir_path.value_or(g_get_user_runtime_dir());
  if (!shown.pictured_once || shown.pictured != tray.icon || shown.base != base) {
    GObjectRef<GdkPixbuf> picture = GObjectRef<GdkPixbuf>::adopt(
        tray.icon ? pixbuf_fitting(tray.icon, kLargestPictureSide)
                  : pixbuf_of(actions_.icon()));
    if (shown.folder.empty() || shown.base != base) {
      shown.forget_folder();
      std::string pattern = base + "/velloquin-tray-XXXXXX";
      if (g_mkdtemp_full(pattern.data(), 0700) == nullptr)
        return std::unexpected("The tray icon's picture cannot be written in " + base + ": " + system_text(errno) + ".");
      shown.folder = pattern;
      shown.base = base;
      add_to_icon_search_path(shown.folder);
    }
    if (picture) {
      const std::string name = "icon-" + std::to_string(++shown.pictures);
      const std::string path = shown.folder + "/" + name + ".png";
      GError* error = nullptr;
      if (!gdk_pixbuf_save(picture.get(), path.c_str(), "png", &error, nullptr)) {
        const std::string reason = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        return std::unexpected("The tray icon's picture could not be written: " + reason + ".");
      }
      if (!shown.picture.empty()) ::g_remove(shown.picture.c_str());
      shown.picture = path;
      // Each picture has a name of its own: the desktop reloads an icon only when its name changes.
      app_indicator_set_icon_theme_path(shown.indicator, shown.folder.c_str());
      const std::string description = tray.title.value_or(tray.id);
      app_indicator_set_icon_full(shown.indicator, name.c_str(), description.c_str());
    }
    shown.pictured = tray.icon;
    shown.pictured_once = true;
  }
  const std::string title = tray.title.value_or(actions_.product_name());
  app_indicator_set_title(shown.indicator, title.c_str());
  app_indicator_set_label(shown.indicator, tray.title.value_or("").c_str(), "");

  // AppIndicator shows nothing without a menu: an empty one stands in.
  GObjectRef<GtkWidget> menu = GObjectRef<GtkWidget>::retain(
      tray.menu ? new_menu_of(*tray.menu, actions_, nullptr) : gtk_menu_new());
  gtk_widget_show_all(menu.get());
  app_indicator_set_menu(shown.indicator, GTK_MENU(menu.get()));
  if (shown.menu) gtk_widget_destroy(shown.menu.get());
  shown.menu = std::move(menu);

  app_indicator_set_status(shown.indicator, tray.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  return {};
}

}  // namespace velloquin::framework::gtk
