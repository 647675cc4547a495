#pragma once

#include <memory>

#include "framework/gtk/menu_actions.hpp"
#include "framework/gtk/tray_icons.hpp"
#include "framework/gtk/window_state.hpp"
#include "framework/web/desktop_host.hpp"

namespace velloquin::framework::gtk {

// The menus and tray icons of the window front end: the main window's menu bar (put above
// the web view the first time the page sets one), context menus over the window, and tray
// icons through AppIndicator. Every change rebuilds what is on show from the menus as they
// are. Main thread only, apart from post().
class DesktopShell final : public web::DesktopHost {
 public:
  explicit DesktopShell(WindowState& window);
  ~DesktopShell() override;
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Once the application and its window exist: chosen items reach the page from then on.
  void attach(AppHandle app, const Context& context);
  // The window is going: its menu bar and popups go with it.
  void window_gone();

  void post(std::move_only_function<void()> task) override;
  void menus_changed() override;
  std::expected<std::shared_ptr<web::MenuEntry>, std::string> set_window_menu(
      std::string_view window, std::shared_ptr<web::MenuEntry> menu) override;
  std::shared_ptr<web::MenuEntry> set_app_menu(std::shared_ptr<web::MenuEntry> menu) override;
  std::expected<void, std::string> popup(std::shared_ptr<web::MenuEntry> menu, std::string_view window,
                                         std::optional<web::LogicalPosition> at) override;
  std::expected<void, std::string> show_tray(const std::shared_ptr<web::TrayIcon>& tray) override;
  std::expected<void, std::string> update_tray(const web::TrayIcon& tray) override;
  void remove_tray(const web::TrayIcon& tray) override;

 private:
  struct Bar;
  void rebuild_bar();

  WindowState& window_;
  MenuActions actions_;
  std::unique_ptr<Bar> bar_;
  std::unique_ptr<TrayIcons> trays_;
};

}  // namespace velloquin::framework::gtk
