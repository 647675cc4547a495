#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/web/menu/menu_entry.hpp"
#include "framework/web/tray/tray_icon.hpp"

namespace velloquin::framework::web {

// A point in a window's content area, in logical pixels.
struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// What the menu and tray commands need of the front end that shows them: the window's
// menu bar, context menus and tray icons. The commands hold the menus and icons; the host
// shows them and tells the page what the user chose (the menu and tray events). Every
// member other than post() is called from within a task that post() runs.
class DesktopHost {
 public:
  virtual ~DesktopHost() = default;

  // Runs the task, in order, on the one thread where menus, icons and their widgets live.
  virtual void post(std::move_only_function<void()> task) = 0;

  // Something that may be on show changed: every menu bar, context menu and tray icon shows
  // the menus as they are now.
  virtual void menus_changed() = 0;

  // The menu bar of the window with that label, or of every window (the application's
  // menu); gives the menu that was there before, or the reason there is no such window.
  virtual std::expected<std::shared_ptr<MenuEntry>, std::string> set_window_menu(
      std::string_view window, std::shared_ptr<MenuEntry> menu) = 0;
  virtual std::shared_ptr<MenuEntry> set_app_menu(std::shared_ptr<MenuEntry> menu) = 0;

  // Shows the menu over the window at the position, or at the pointer.
  virtual std::expected<void, std::string> popup(std::shared_ptr<MenuEntry> menu, std::string_view window,
                                                 std::optional<LogicalPosition> at) = 0;

  // Puts the icon into the tray, shows what changed about it, or takes it away.
  virtual std::expected<void, std::string> show_tray(const std::shared_ptr<TrayIcon>& tray) = 0;
  virtual std::expected<void, std::string> update_tray(const TrayIcon& tray) = 0;
  virtual void remove_tray(const TrayIcon& tray) = 0;
};

}  // namespace velloquin::framework::web
