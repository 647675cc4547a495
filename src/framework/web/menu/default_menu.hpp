#pragma once

#include <memory>

#include "framework/web/menu/menu_entry.hpp"

namespace velloquin::framework::web {

// The menu a desktop application has when it builds none of its own: File (Close Window,
// Quit), Edit (Undo, Redo, Cut, Copy, Paste, Select All), View (Toggle Full Screen), Window
// (Minimize, Maximize) and Help (About).
std::shared_ptr<MenuEntry> default_menu();

// The label a predefined item shows when the page gave none, and the shortcut it comes with
// (none for most).
std::string predefined_item_label(const MenuEntry& entry, std::string_view product_name);
std::optional<Accelerator> predefined_item_accelerator(PredefinedItem item);

}  // namespace velloquin::framework::web
