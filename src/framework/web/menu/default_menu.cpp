/*
 * Builds the standard menu bar and supplies the labels and shortcuts of predefined items.
 * default_menu makes a tree of three levels: the menu, its submenus and their predefined items,
 * each entry with an id of its own. The items are created without text, and predefined_item_label
 * works out a label from the item and the product name when asked. Shortcuts are likewise looked
 * up by item and not stored in the entry.
 */
#include "framework/web/menu/default_menu.hpp"

#include <initializer_list>

#include "framework/web/menu/menu_tree.hpp"

namespace velloquin::framework::web {
namespace {

// Leaves the text empty, which makes predefined_item_label fall back to the built-in label.
std::shared_ptr<MenuEntry> predefined(PredefinedItem item) {
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = MenuKind::predefined;
  entry->id = new_menu_id();
  entry->predefined = item;
  return entry;
}

// Creates a new entry for each listed item, so a repeated one, such as the separators in "Edit",
// becomes separate entries with separate ids.
std::shared_ptr<MenuEntry> submenu(std::string text, std::initializer_list<PredefinedItem> items) {
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = MenuKind::submenu;
  entry->id = new_menu_id();
  entry->text = std::move(text);
  std::vector<std::shared_ptr<MenuEntry>> children;
  for (const PredefinedItem item : items) children.push_back(predefined(item));
  (void)insert_items(entry, children, 0);
  return entry;
}

}  // namespace

// Each call builds a new tree with new ids, so changing one result does not affect another.
std::shared_ptr<MenuEntry> default_menu() {
  using P = PredefinedItem;
  auto menu = std::make_shared<MenuEntry>();
  menu->kind = MenuKind::menu;
  menu->id = new_menu_id();
  (void)insert_items(menu,
                     {submenu("File", {P::close_window, P::separator, P::quit}),
                      submenu("Edit", {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::separator,
                                       P::select_all}),
                      submenu("View", {P::fullscreen}),
                      submenu("Window", {P::minimize, P::maximize}),
                      submenu("Help", {P::about})},
                     0);
  return menu;
}

std::string predefined_item_label(const MenuEntry& entry, std::string_view product_name) {
  // An entry's own text wins for every item, even a separator.
  if (!entry.text.empty()) return entry.text;
  switch (entry.predefined) {
    case PredefinedItem::separator: return "";
    case PredefinedItem::copy: return "Copy";
    case PredefinedItem::cut: return "Cut";
    case PredefinedItem::paste: return "Paste";
    case PredefinedItem::select_all: return "Select All";
    case PredefinedItem::undo: return "Undo";
    case PredefinedItem::redo: return "Redo";
    case PredefinedItem::minimize: return "Minimize";
    case PredefinedItem::maximize: return "Maximize";
    case PredefinedItem::fullscreen: return "Toggle Full Screen";
    case PredefinedItem::hide: return "Hide";
    case PredefinedItem::hide_others: return "Hide Others";
    case PredefinedItem::show_all: return "Show All";
    case PredefinedItem::close_window: return "Close Window";
    case PredefinedItem::quit: return "Quit";
    // The name set in the entry's about data comes before the product name: with neither text nor
    // name, a product called "Demo" gives "About Demo".
    case PredefinedItem::about: return "About " + entry.about.name.value_or(std::string(product_name));
    case PredefinedItem::services: return "Services";
  }
  // Reached only if the value matches none of the enumerators above.
  return "";
}

// The shortcuts are written as text and go through the same parser as the page's own, so both
// kinds have the same form: redo gives control, shift and the key "z".
std::optional<Accelerator> predefined_item_accelerator(PredefinedItem item) {
  const char* text = nullptr;
  switch (item) {
    case PredefinedItem::copy: text = "Ctrl+C"; break;
    case PredefinedItem::cut: text = "Ctrl+X"; break;
    case PredefinedItem::paste: text = "Ctrl+V"; break;
    case PredefinedItem::select_all: text = "Ctrl+A"; break;
    case PredefinedItem::undo: text = "Ctrl+Z"; break;
    case PredefinedItem::redo: text = "Ctrl+Shift+Z"; break;
    case PredefinedItem::close_window: text = "Ctrl+W"; break;
    case PredefinedItem::quit: text = "Ctrl+Q"; break;
    // Items without a case here, such as minimize or fullscreen, have no shortcut, and neither has
    // a newly added item until it gets one.
    default: return std::nullopt;
  }
  auto parsed = parse_accelerator(text);
  // A text that does not parse yields no shortcut and reports nothing, so a typing error above
  // would show only as a missing shortcut.
  return parsed ? std::optional<Accelerator>(std::move(*parsed)) : std::nullopt;
}

}  // namespace velloquin::framework::web
