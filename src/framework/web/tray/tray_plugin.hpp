#pragma once

#include "framework/core/invoke_call.hpp"
#include "framework/web/desktop_host.hpp"

namespace velloquin::framework::web {

// The tray module's 12 commands, over the host that shows tray icons; each runs in a task of
// the host's. An icon is named by its `rid`, or by the identifier the page gave it:
//   new {options?: {id?, icon?: image rid, menu?: [rid, kind], title?, tooltip?, tempDirPath?,
//        iconAsTemplate?, menuOnLeftClick?}} -> [rid, id]
//   get_by_id {id} -> rid or null;  remove_by_id {id} -> null
//   set_icon {rid, icon: image rid or null}, set_menu {rid, menu: [rid, kind] or null},
//   set_title {rid, title}, set_tooltip {rid, tooltip}, set_visible {rid, visible},
//   set_temp_dir_path {rid, path}, set_icon_as_template {rid, asTemplate},
//   set_icon_with_as_template {rid, icon, asTemplate}, set_show_menu_on_left_click {rid, onLeft}
//   -> null
// The host must outlive every call.
PluginCommandTable tray_plugin_commands(DesktopHost& host);

}  // namespace velloquin::framework::web
