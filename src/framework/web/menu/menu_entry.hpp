#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/resource_table.hpp"
#include "framework/web/menu/accelerator.hpp"

namespace velloquin::framework::web {

// The kinds of menu resource a page holds, by the names the page uses for them.
enum class MenuKind : std::uint8_t { menu, submenu, item, check, icon, predefined };

std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_named(std::string_view name);

// The items whose text and action the framework supplies.
enum class PredefinedItem : std::uint8_t {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  fullscreen,
  hide,
  hide_others,
  show_all,
  close_window,
  quit,
  about,
  services,
};

std::string_view predefined_item_name(PredefinedItem item);
std::optional<PredefinedItem> predefined_item_named(std::string_view name);

// Whether this desktop has anything for the item to do; one that has not (the other
// platform's Hide, Hide Others, Show All and Services) stays in its menu but is not shown.
bool predefined_item_shown(PredefinedItem item);

// What the About item's box shows; absent texts fall back to the application's own.
struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::vector<std::string> authors;

  friend bool operator==(const AboutMetadata&, const AboutMetadata&) = default;
};

// One menu resource of any kind: a menu (the root of a menu bar, a context menu or a tray
// icon's menu), a submenu, or an item. Which members mean something depends on the kind.
// A page reaches it by its resource number; the framework tells the page which item was
// chosen by its identifier, which the page gives (or the framework makes up). Menus and
// their items are changed and read only on the thread that shows them.
struct MenuEntry {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
  bool checked = false;
  std::shared_ptr<const ImageResource> icon;
  PredefinedItem predefined = PredefinedItem::separator;
  AboutMetadata about;
  // Menus and submenus: their items, in order. An item sits in at most one of them at a
  // time, so the items form trees, never a cycle.
  std::vector<std::shared_ptr<MenuEntry>> items;
  std::weak_ptr<MenuEntry> parent;
  // The number the page holds it by; a number the page has closed is replaced when the entry
  // is handed to the page again.
  std::uint32_t rid = 0;
};

// An identifier of the framework's own for an entry that the page gave none: unique in the
// process.
std::string new_menu_id();

}  // namespace velloquin::framework::web
