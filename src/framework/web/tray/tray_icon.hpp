#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/resource_table.hpp"
#include "framework/web/menu/menu_entry.hpp"

namespace velloquin::framework::web {

// One icon in the desktop's tray (its status-notifier area), as the page made it. Changed and
// read only on the thread that shows it, like menus.
struct TrayIcon {
  std::string id;
  std::shared_ptr<const ImageResource> icon;
  // Shown beside the icon where the desktop shows text there.
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  // A menu (of kind Menu or Submenu) shown when the icon is clicked.
  std::shared_ptr<MenuEntry> menu;
  bool visible = true;
  // Where the icon's picture is written for the desktop to read; none: a folder of the
  // framework's own.
  std::optional<std::string> temp_dir_path;
  // Kept for the other platform, which draws template icons in the menu bar's colours.
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::uint32_t rid = 0;
};

}  // namespace velloquin::framework::web
