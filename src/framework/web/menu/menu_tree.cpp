/*
 * Keeps menus a tree by changing an entry's item list and its parent link together. Insertion
 * checks the whole batch against the tree before it touches anything, and removal undoes the same
 * pair of links. Shared pointers run down through `items` while a weak one runs up through
 * `parent`, so a walk upwards ends at the first entry whose parent is unset or gone.
 */
#include "framework/web/menu/menu_tree.hpp"

#include <algorithm>

namespace velloquin::framework::web {
namespace {

bool holds_items(MenuKind kind) {
  return kind == MenuKind::menu || kind == MenuKind::submenu;
}

// Entries from the top of the menu's tree down to it, both counted.
std::size_t nesting_above(const MenuEntry& menu) {
  std::size_t depth = 1;
  for (auto parent = menu.parent.lock(); parent; parent = parent->parent.lock()) ++depth;
  return depth;
}

// Compares addresses, not identifiers, on the way up from the menu, so the cost is the menu's
// depth.
bool is_within(const MenuEntry& menu, const MenuEntry* candidate) {
  if (&menu == candidate) return true;
  for (auto parent = menu.parent.lock(); parent; parent = parent->parent.lock()) {
    if (parent.get() == candidate) return true;
  }
  return false;
}

std::string describe(const MenuEntry& entry) {
  return "the " + std::string(menu_kind_name(entry.kind)) + " " + entry.id;
}

}  // namespace

std::size_t nesting_below(const MenuEntry& entry) {
  std::size_t deepest = 0;
  for (const auto& item : entry.items) deepest = std::max(deepest, nesting_below(*item));
  return deepest + 1;
}

std::expected<void, std::string> insert_items(const std::shared_ptr<MenuEntry>& menu,
                                              const std::vector<std::shared_ptr<MenuEntry>>& items,
                                              std::size_t position) {
  if (!holds_items(menu->kind)) return std::unexpected(describe(*menu) + " holds no items");
  // A position equal to the item count is accepted and appends.
  if (position > menu->items.size())
    return std::unexpected("the position " + std::to_string(position) + " is past the end of the menu's " +
                           std::to_string(menu->items.size()) + " items");
  const std::size_t above = nesting_above(*menu);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuEntry& item = *items[i];
    if (item.kind == MenuKind::menu) return std::unexpected(describe(item) + " is a menu and cannot be an item");
    // A loose submenu has no parent, so the check below would let it into itself; the owning
    // pointers would then form a ring and nesting_below would never return.
    if (is_within(*menu, &item)) return std::unexpected(describe(item) + " cannot be placed inside itself");
    // Parents are set only after the loop, so an entry given twice still looks free here; the
    // search through the earlier items finds it.
    if (!item.parent.expired() ||
        std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const auto& earlier) { return earlier.get() == &item; }))
      return std::unexpected(describe(item) + " is already in a menu");
    // With 15 entries down to the menu, an empty submenu makes 16 and passes; a submenu holding
    // one item makes 17 and is refused.
    if (above + nesting_below(item) > kMenuNestingLimit)
      return std::unexpected("menus nest at most " + std::to_string(kMenuNestingLimit) + " deep");
  }
  for (const auto& item : items) item->parent = menu;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  return {};
}

std::expected<void, std::string> remove_item(MenuEntry& menu, const MenuEntry& item) {
  const auto it = std::find_if(menu.items.begin(), menu.items.end(), [&](const auto& e) { return e.get() == &item; });
  if (it == menu.items.end()) return std::unexpected(describe(item) + " is not an item of " + describe(menu));
  (*it)->parent.reset();
  // This may release the last owner of the entry, so `item` must not be used afterwards.
  menu.items.erase(it);
  return {};
}

std::shared_ptr<MenuEntry> remove_item_at(MenuEntry& menu, std::size_t position) {
  if (position >= menu.items.size()) return nullptr;
  // Holds a share of the entry, so that the erase below does not destroy it.
  std::shared_ptr<MenuEntry> item = menu.items[position];
  item->parent.reset();
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

std::shared_ptr<MenuEntry> find_item(const MenuEntry& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    // An entry is tested before its own items; the menu that the search starts from is not tested.
    if (item->id == id) return item;
    if (auto found = find_item(*item, id)) return found;
  }
  return nullptr;
}

}  // namespace velloquin::framework::web
