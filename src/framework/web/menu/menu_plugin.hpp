#pragma once

#include "framework/core/invoke_call.hpp"
#include "framework/web/desktop_host.hpp"

namespace velloquin::framework::web {

// The menu module's 22 commands, over the host that shows menus; each runs in a task of the
// host's. A command names its menu resource by `rid` and `kind`; new entries are described
// by options (menu_options.hpp); entries are answered as [rid, id, kind].
//   new {kind, options?} -> [rid, id];  create_default -> [rid, id]
//   append / prepend {rid, kind, items}, insert {rid, kind, items, position} -> null
//   remove {rid, kind, item: [rid, kind]} -> null; remove_at {rid, kind, position} -> entry or null
//   items {rid, kind} -> [entry...]; get {rid, kind, id} -> entry or null
//   text / set_text {text}, is_enabled / set_enabled {enabled}, is_checked / set_checked
//   {checked}, set_accelerator {accelerator: text or null}, set_icon {icon: image rid or null}
//   popup {rid, kind, window?, at?: {x, y}} -> null (at the pointer without `at`)
//   set_as_window_menu {rid, window?}, set_as_app_menu {rid} -> the menu replaced, or null
//   set_as_help_menu_for_nsapp, set_as_windows_menu_for_nsapp -> null: this desktop has no
//   application menu of that kind
// The host must outlive every call.
PluginCommandTable menu_plugin_commands(DesktopHost& host);

}  // namespace velloquin::framework::web
