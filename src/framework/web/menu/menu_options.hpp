#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/resource_table.hpp"
#include "framework/web/menu/menu_entry.hpp"
#include "json/value.hpp"

namespace velloquin::framework::web {

// The menu resources a page names in its arguments, and the new ones it describes. Errors are
// the reason alone; the command puts it into its refusal.
//
// A held entry is named [rid, kind], such as [4, "Check"]. A new entry is described by its
// options, an object whose members (all optional unless said otherwise) are:
//   id           text: what the menu event carries when it is chosen; made up when absent
//   text         text: its label (items and submenus; required for them unless Predefined)
//   enabled      boolean, default true
//   accelerator  text such as "CmdOrCtrl+S" (MenuItem, Check, Icon)
//   checked      boolean, default false (Check)
//   icon         the resource number of an image (Icon)
//   items        a list of items, each held or new (Menu, Submenu)
//   item         the predefined item: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo",
//                "Redo", "Minimize", "Maximize", "Fullscreen", "Hide", "HideOthers", "ShowAll",
//                "CloseWindow", "Quit", "Services", "About" or {"About": {name, version,
//                comments, copyright, license, website, websiteLabel, authors}} (Predefined;
//                required for it)
//   kind         inside an items list only: the kind of the new entry; without it an entry
//                with items is a Submenu, with item a Predefined, with checked a Check, with
//                icon an Icon, and otherwise a MenuItem
// Members that a kind does not use are ignored.
std::expected<std::shared_ptr<MenuEntry>, std::string> new_menu_entry(MenuKind kind, const json::Value* options,
                                                                      const ResourceTable& resources);

// One item, or a list of items, each held or new.
std::expected<std::vector<std::shared_ptr<MenuEntry>>, std::string> menu_items_of(const json::Value& value,
                                                                                  const ResourceTable& resources);

// The entry that [rid, kind] names, which must be of that kind.
std::expected<std::shared_ptr<MenuEntry>, std::string> held_menu_entry(const json::Value& reference,
                                                                       const ResourceTable& resources);
std::expected<std::shared_ptr<MenuEntry>, std::string> held_menu_entry(std::uint64_t rid, std::string_view kind,
                                                                       const ResourceTable& resources);

// The number the page holds the entry by, given anew when the page closed the one it had.
std::uint32_t menu_entry_rid(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry);

// [rid, id, kind]: how an entry is handed to the page.
std::string menu_entry_json(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry);

}  // namespace velloquin::framework::web
