#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/gtk/menu_actions.hpp"
#include "framework/web/tray/tray_icon.hpp"

namespace velloquin::framework::gtk {

// The tray icons on show, as status-notifier items through AppIndicator on the session bus.
// AppIndicator reads an icon from a file, so each icon's picture is written as a PNG into a
// folder of this run's own (inside the icon's temp_dir_path where it names one), made for the
// purpose and readable by the user alone; the files go with the icon. Main thread only.
class TrayIcons {
 public:
  explicit TrayIcons(MenuActions& actions);
  ~TrayIcons();
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  std::expected<void, std::string> show(const std::shared_ptr<web::TrayIcon>& tray);
  std::expected<void, std::string> update(const web::TrayIcon& tray);
  void remove(const web::TrayIcon& tray);
  // Every icon's menu as its entries are now.
  void menus_changed();

  struct Shown;

 private:
  std::expected<void, std::string> apply(Shown& shown, const web::TrayIcon& tray);

  MenuActions& actions_;
  std::map<const web::TrayIcon*, std::unique_ptr<Shown>> shown_;
  unsigned next_serial_ = 1;
};

}  // namespace velloquin::framework::gtk
