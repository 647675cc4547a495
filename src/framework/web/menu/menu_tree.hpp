#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/web/menu/menu_entry.hpp"

namespace velloquin::framework::web {

// How deep menus nest: entries on the way from a menu down to its deepest item, both
// counted. Deeper menus are of no use to anyone, and every walk over a menu stays short.
inline constexpr std::size_t kMenuNestingLimit = 16;

// How many entries deep the entry reaches: 1 for an item or an empty submenu.
std::size_t nesting_below(const MenuEntry& entry);

// Puts the items into the menu (a menu or a submenu) at the position, in their order. Refused,
// with nothing changed: a position past the end; an entry that holds no items; a top-level menu
// as an item; an item already inside a menu (this one included) or given twice; the menu
// itself or a menu that holds it; nesting past the limit.
std::expected<void, std::string> insert_items(const std::shared_ptr<MenuEntry>& menu,
                                              const std::vector<std::shared_ptr<MenuEntry>>& items,
                                              std::size_t position);

// Takes the item out of the menu; refused when it is not one of the menu's own items.
std::expected<void, std::string> remove_item(MenuEntry& menu, const MenuEntry& item);

// Takes out the item at the position and gives it; null when there is none there.
std::shared_ptr<MenuEntry> remove_item_at(MenuEntry& menu, std::size_t position);

// The first entry with the identifier among the menu's items and, depth first, theirs.
std::shared_ptr<MenuEntry> find_item(const MenuEntry& menu, std::string_view id);

}  // namespace velloquin::framework::web
