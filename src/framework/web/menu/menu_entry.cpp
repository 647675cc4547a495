/*
 * Turns menu kinds and predefined items into the names a page uses and back again, and makes up
 * identifiers. Both directions of a translation search the same table, so they agree with each
 * other. An unknown name gives nothing, which lets a caller refuse it, while a value missing from
 * its table gives a fallback name.
 */
#include "framework/web/menu/menu_entry.hpp"

#include <array>
#include <atomic>
#include <utility>

namespace velloquin::framework::web {
namespace {

// The length is written out, so a new kind needs a row and a larger count. A count above the rows
// would leave an empty name that matches an empty text.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames = {{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::item, "MenuItem"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
    {MenuKind::predefined, "Predefined"},
}};

constexpr std::array<std::pair<PredefinedItem, std::string_view>, 17> kPredefinedNames = {{
    {PredefinedItem::separator, "Separator"},
    {PredefinedItem::copy, "Copy"},
    {PredefinedItem::cut, "Cut"},
    {PredefinedItem::paste, "Paste"},
    {PredefinedItem::select_all, "SelectAll"},
    {PredefinedItem::undo, "Undo"},
    {PredefinedItem::redo, "Redo"},
    {PredefinedItem::minimize, "Minimize"},
    {PredefinedItem::maximize, "Maximize"},
    {PredefinedItem::fullscreen, "Fullscreen"},
    {PredefinedItem::hide, "Hide"},
    {PredefinedItem::hide_others, "HideOthers"},
    {PredefinedItem::show_all, "ShowAll"},
    {PredefinedItem::close_window, "CloseWindow"},
    {PredefinedItem::quit, "Quit"},
    {PredefinedItem::about, "About"},
    {PredefinedItem::services, "Services"},
}};

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return "MenuItem";
}

std::optional<MenuKind> menu_kind_named(std::string_view name) {
  for (const auto& [kind, written] : kKindNames) {
    // The match is exact, case included: "Submenu" is found, "submenu" is not.
    if (written == name) return kind;
  }
  return std::nullopt;
}

std::string_view predefined_item_name(PredefinedItem item) {
  for (const auto& [i, name] : kPredefinedNames) {
    if (i == item) return name;
  }
  return "Separator";
}

std::optional<PredefinedItem> predefined_item_named(std::string_view name) {
  for (const auto& [item, written] : kPredefinedNames) {
    if (written == name) return item;
  }
  return std::nullopt;
}

bool predefined_item_shown(PredefinedItem item) {
  return item != PredefinedItem::hide && item != PredefinedItem::hide_others && item != PredefinedItem::show_all &&
         item != PredefinedItem::services;
}

std::string new_menu_id() {
  // One counter serves all callers, and being atomic it gives no number twice, even across
  // threads. Relaxed order is enough because no other data depends on it.
  static std::atomic<std::uint64_t> next{1};
  return "velloquin-menu-" + std::to_string(next.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace velloquin::framework::web
